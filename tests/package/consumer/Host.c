/* Links the library and migrates the account named on the command line;
 * prints the number of messages written. */
#include <mailmigrate.h>
#include <stdio.h>

int main(int argc, char** argv) {
  mailmigrate_convert_fn migrate = convert;
  if (argc != 2) return 2;
  printf("%d\n", (int)migrate(argv[1]));
  return 0;
}
