// Installs the provider in the program this file is compiled into, as setting
// up the provider registers its classes with Windows: mm_jetprovider adds it
// to every target that links the provider, and it registers the classes
// before main runs.
#include "platform/jetprovider/ClassRegistry.h"

namespace {

struct ProviderInstall {
  ProviderInstall() { jetprovider::RegisterClasses(); }
};

const ProviderInstall kInstalled;

}  // namespace
