/*
 * Translates the reader's error codes to HRESULTs in a switch that has no default: a value outside
 * the listed cases leaves the switch and becomes E_FAIL, so it can't pass for success.
 */
#include "platform/jetprovider/Errors.h"

namespace jetprovider {

HRESULT ResultOf(jet::Error error) {
  switch (error) {
    case jet::Error::kOk:
      return S_OK;
    case jet::Error::kNotFound:
      return kResultFileNotFound;
    case jet::Error::kIo:
      return kResultReadFault;
    case jet::Error::kNotJet:
      return kResultNotJetFile;
    case jet::Error::kWrongPassword:
      return DB_SEC_E_AUTH_FAILED;
    case jet::Error::kDamaged:
      return kResultDamagedFile;
    case jet::Error::kNoSuchTable:
      return DB_E_NOTABLE;
    case jet::Error::kNoSuchRow:
      return DB_E_NOTFOUND;
  }
  return E_FAIL;
}

}  // namespace jetprovider
