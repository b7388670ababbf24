#ifndef MAILMIGRATE_TESTS_COMMON_CODEPAGECASES_H
#define MAILMIGRATE_TESTS_COMMON_CODEPAGECASES_H

// Facts of the ANSI code pages that both the kernel stand-ins (Linux) and the
// system under Wine are held to: the lead bytes of the double-byte code pages
// and which account names are single folder names in each code page.

struct LeadByteCase {
  unsigned int codePage;
  unsigned char byte;
  bool lead;
};

// The edges of each code page's lead-byte ranges, and bytes that are none in
// any code page (ASCII, 0x80, 0xFF).
inline constexpr LeadByteCase kLeadByteCases[] = {
    {932, 0x5C, false},  {932, 0x80, false},  {932, 0x81, true},   {932, 0x9F, true},
    {932, 0xA0, false},  {932, 0xDF, false},  {932, 0xE0, true},   {932, 0xFC, true},
    {932, 0xFD, false},  {932, 0xFF, false},  {936, 0x7F, false},  {936, 0x80, false},
    {936, 0x81, true},   {936, 0xA0, true},   {936, 0xFE, true},   {936, 0xFF, false},
    {949, 0x80, false},  {949, 0x81, true},   {949, 0xC9, true},   {949, 0xFE, true},
    {949, 0xFF, false},  {950, 0x80, false},  {950, 0x81, true},   {950, 0xA0, true},
    {950, 0xFE, true},   {950, 0xFF, false},  {1361, 0x83, false}, {1361, 0x84, true},
    {1361, 0xD3, true},  {1361, 0xD4, false}, {1361, 0xD8, true},  {1361, 0xDE, true},
    {1361, 0xDF, false}, {1361, 0xE0, true},  {1361, 0xF9, true},  {1361, 0xFA, false},
    {1252, 0x81, false}, {1252, 0xE0, false}, {1251, 0x81, false}, {65001, 0xE3, false},
};

struct AccountNameCase {
  unsigned int codePage;
  const char* label;
  const char* account;  // the name's bytes in that code page
  bool accepted;
};

// In a double-byte code page 0x5C is also the second byte of characters:
// those are names of one folder; a '\' of its own, a lead byte without its
// second byte and a pair that is no character are not.
inline constexpr AccountNameCase kAccountNameCases[] = {
    {932, "ascii", "alice", true},
    {932, "so_and_hyo", "\x83\x5C\x95\x5C", true},           // U+30BD U+8868
    {932, "three_kanji", "\x94\x5C\x97\x5C\x8F\x5C", true},  // U+80FD U+4E88 U+5341
    {932, "other_kanji", "\x93\xFA\x96\x7B", true},
    {932, "separator", "a\\b", false},
    {932, "separator_after_so", "\x83\x5C\\b", false},
    {932, "slash", "a/b", false},
    {932, "colon", "\x83\x5C:", false},
    {932, "dangling_lead", "abc\x83", false},
    {932, "lone_lead", "\x81", false},
    {932, "slash_after_lead", "\x81/", false},  // no character
    {932, "digit_after_lead",
     "\x93"
     "1",
     false},
    {932, "dot_dot", "..", false},
    {936, "trail_5c", "\x81\x5C", true},  // U+4E57
    {936, "separator", "a\\b", false},
    {936, "dangling_lead", "a\x81", false},
    {949, "hangul", "\xB0\xA1", true},           // U+AC00
    {949, "lead_before_5c", "\x81\x5C", false},  // no character of 949 ends in 0x5C
    {949, "separator", "a\\b", false},
    {949, "dangling_lead", "\xB0\xA1\xB0", false},
    {950, "trail_5c", "\xA5\x5C\xB3\x5C", true},  // U+529F U+8A31
    {950, "separator", "a\\b", false},
    {950, "dangling_lead", "\xA5", false},
    {1251, "cyrillic", "\xCF\xF0\xE8\xE2\xE5\xF2", true},  // U+041F U+0440 ...
    {1251, "separator", "a\\b", false},
    {1252, "ascii", "alice", true},
    {1252, "latin", "caf\xE9", true},
    {1252, "undefined_byte", "\x81", true},
    {1252, "no_lead_bytes", "\x83\x5C", false},  // U+0192 and a separator
    {1252, "separator", "a\\b", false},
    {1252, "control", "a\x01", false},
    {1252, "empty", "", false},
};

#endif  // MAILMIGRATE_TESTS_COMMON_CODEPAGECASES_H
