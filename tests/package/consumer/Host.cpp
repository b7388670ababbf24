// Links the library and migrates the account named on the command line;
// prints the number of messages written.
#include <mailmigrate.h>

#include <cstdint>
#include <iostream>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const int32_t written = convert(argv[1]);
  std::cout << written << '\n';
  return 0;
}
