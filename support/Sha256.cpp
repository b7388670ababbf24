/*
 * Computes SHA-256 digests incrementally. Update adds input to the running state in blocks of 64
 * bytes and holds back an incomplete last block until more bytes arrive. Finish appends the
 * padding through that same Update and then reads the digest from the state; the hex functions
 * build on it. Blocks are compressed by the processor's SHA instructions where a check at start-up
 * found them, otherwise by the portable rounds, and both leave the state in the same word order.
 */
#include "support/Sha256.h"

#include <cstring>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define MAILMIGRATE_SHA256_X86 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must be from 1 to 31: a shift by 32 would be undefined.
inline uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

#if defined(MAILMIGRATE_SHA256_X86)
// The processor's SHA extensions (with the SSSE3 and SSE4.1 shuffles they
// need), where it has them.
bool HasShaExtensions() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  // Zero means the processor does not offer this CPUID leaf, so the portable rounds are used.
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
  const bool ssse3 = (c & (1u << 9)) != 0, sse41 = (c & (1u << 19)) != 0;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
  return ssse3 && sse41 && (b & (1u << 29)) != 0;
}

// `count` blocks of 64 bytes through the SHA extensions; the same result as
// the portable rounds.
__attribute__((target("sha,ssse3,sse4.1"))) void BlocksWithShaExtensions(uint32_t* state,
                                                                         const uint8_t* p,
                                                                         size_t count) {
  // Reverses the bytes within each 32-bit lane, because the message words are big-endian.
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  // The state as the instructions hold it: ABEF and CDGH.
  __m128i cdab = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
  __m128i efgh =
      _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
  // The names list the lanes from highest to lowest, so abef has a in its top lane.
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
  for (; count > 0; --count, p += 64) {
    const __m128i abefBefore = abef, cdghBefore = cdgh;
    __m128i w[4];  // the last four groups of four schedule words
    for (size_t g = 0; g < 16; ++g) {
      // w is a ring. For g = 5, slot 1 still holds group 1 and is overwritten with group 5, while
      // slots 2, 3 and 0 hold groups 2, 3 and 4.
      __m128i& group = w[g & 3];
      if (g < 4) {
        group = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * g)),
                                 byteSwap);
      } else {
        // group holds the words of g - 4; w[(g + 1) & 3], [(g + 2) & 3], [(g + 3) & 3] those of
        // g - 3, g - 2 and g - 1.
        const __m128i minus3 = w[(g + 1) & 3], minus2 = w[(g + 2) & 3], minus1 = w[(g + 3) & 3];
        // The first term gives w[t-16] + s0(w[t-15]), the shifted pair w[t-7]; for g = 4 that pair
        // is words 9 to 12.
        const __m128i sum =
            _mm_add_epi32(_mm_sha256msg1_epu32(group, minus3), _mm_alignr_epi8(minus1, minus2, 4));
        group = _mm_sha256msg2_epu32(sum, minus1);
      }
      __m128i message =
          _mm_add_epi32(group, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRound + 4 * g)));
      // Each instruction does two rounds with the low two message words and returns the new ABEF;
      // the old ABEF serves as the new CDGH. Hence the swapped roles, which are back in place
      // after the second call.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
      message = _mm_shuffle_epi32(message, 0x0E);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
    }
    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);
  }
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

// Set during dynamic initialization. A digest computed earlier, by another static initializer,
// reads false and takes the portable path, with the same result.
const bool kHasShaExtensions = HasShaExtensions();
#endif

}  // namespace

void CSha256::Blocks(const uint8_t* p, size_t count) {
#if defined(MAILMIGRATE_SHA256_X86)
  if (kHasShaExtensions) {
    BlocksWithShaExtensions(m_state, p, count);
    return;
  }
#endif
  for (; count > 0; --count, p += 64) Block(p);
}

CSha256::CSha256()
    : m_state{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
              0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

void CSha256::Block(const uint8_t* p) {
  uint32_t w[64];
  for (size_t t = 0; t < 16; ++t) {
    w[t] = (uint32_t{p[4 * t]} << 24) | (uint32_t{p[4 * t + 1]} << 16) |
           (uint32_t{p[4 * t + 2]} << 8) | uint32_t{p[4 * t + 3]};
  }
  for (int t = 16; t < 64; ++t) {
    const uint32_t s0 = Rotr(w[t - 15], 7) ^ Rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
    const uint32_t s1 = Rotr(w[t - 2], 17) ^ Rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
    w[t] = w[t - 16] + s0 + w[t - 7] + s1;
  }
  uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
  uint32_t e = m_state[4], f = m_state[5], g = m_state[6], h = m_state[7];
  for (int t = 0; t < 64; ++t) {
    const uint32_t t1 =
        h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[t] + w[t];
    const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    // The order matters: each variable takes its neighbour's old value before that neighbour is
    // overwritten.
    h = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
  }
  m_state[0] += a, m_state[1] += b, m_state[2] += c, m_state[3] += d;
  m_state[4] += e, m_state[5] += f, m_state[6] += g, m_state[7] += h;
}

// Between calls m_pendingLength stays below 64, and only that many bytes of m_pending mean
// anything.
void CSha256::Update(const void* data, size_t length) {
  const auto* p = static_cast<const uint8_t*>(data);
  m_totalLength += length;
  if (m_pendingLength != 0) {
    // With 60 bytes pending and 10 new ones, 4 complete the block and the other 6 become the new
    // pending bytes.
    const size_t take = length < 64 - m_pendingLength ? length : 64 - m_pendingLength;
    std::memcpy(m_pending + m_pendingLength, p, take);
    m_pendingLength += take;
    p += take;
    length -= take;
    if (m_pendingLength < 64) return;
    Blocks(m_pending, 1);
    m_pendingLength = 0;
  }
  const size_t whole = length / 64;
  Blocks(p, whole);
  p += whole * 64;
  length -= whole * 64;
  std::memcpy(m_pending, p, length);
  m_pendingLength = length;
}

CSha256::Digest CSha256::Finish() {
  // Taken before the padding goes through Update, which would count it in m_totalLength.
  const uint64_t bits = m_totalLength * 8;
  uint8_t tail[72] = {0x80};
  // Pads to 56 bytes modulo 64, leaving 8 for the bit length. With 55 pending, pad is 1 and one
  // block suffices; with 56, pad is 64, which fills all 72 bytes of tail and ends a second block.
  const size_t pad = (m_pendingLength < 56 ? 56 : 120) - m_pendingLength;
  for (int n = 0; n < 8; ++n) tail[pad + n] = static_cast<uint8_t>(bits >> (56 - 8 * n));
  // This ends exactly on a block boundary, so nothing stays pending and m_state covers the whole
  // message.
  Update(tail, pad + 8);
  Digest digest;
  for (size_t n = 0; n < 8; ++n) {
    for (size_t k = 0; k < 4; ++k)
      digest[4 * n + k] = static_cast<uint8_t>(m_state[n] >> (24 - 8 * k));
  }
  return digest;
}

// Calls Finish, so it too can be used only once per object.
std::string CSha256::HexDigest() {
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (const uint8_t byte : Finish()) {
    hex.push_back(kHex[byte >> 4]);
    hex.push_back(kHex[byte & 0xF]);
  }
  return hex;
}

std::string Sha256Hex(const std::string& bytes) {
  CSha256 sha;
  sha.Update(bytes.data(), bytes.size());
  return sha.HexDigest();
}
