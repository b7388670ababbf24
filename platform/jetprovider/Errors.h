#ifndef MAILMIGRATE_PLATFORM_JETPROVIDER_ERRORS_H
#define MAILMIGRATE_PLATFORM_JETPROVIDER_ERRORS_H

// The HRESULTs with which the provider reports the reader's errors.
#include "platform/jet/JetDatabase.h"
#include "platform/jetprovider/AdoInterfaces.h"

namespace jetprovider {

// Storage codes the provider uses for the database file itself.
constexpr HRESULT kResultFileNotFound = MM_HRESULT(0x80030002u);  // STG_E_FILENOTFOUND
constexpr HRESULT kResultReadFault = MM_HRESULT(0x8003001Eu);     // STG_E_READFAULT
constexpr HRESULT kResultNotJetFile = MM_HRESULT(0x800300FBu);    // STG_E_INVALIDHEADER
constexpr HRESULT kResultDamagedFile = MM_HRESULT(0x80030109u);   // STG_E_DOCFILECORRUPT
// The file is in use: another program holds it open for writing.
constexpr HRESULT kResultFileInUse = MM_HRESULT(0x80030020u);  // STG_E_SHAREVIOLATION

// S_OK for kOk; a failing HRESULT for every error:
//   kNotFound      kResultFileNotFound    kIo          kResultReadFault
//   kNotJet        kResultNotJetFile      kDamaged     kResultDamagedFile
//   kWrongPassword DB_SEC_E_AUTH_FAILED   kNoSuchTable DB_E_NOTABLE
//   kNoSuchRow     DB_E_NOTFOUND          anything else E_FAIL
HRESULT ResultOf(jet::Error error);

}  // namespace jetprovider

#endif  // MAILMIGRATE_PLATFORM_JETPROVIDER_ERRORS_H
