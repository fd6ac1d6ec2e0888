// The PDF writer's streams deflated: zlib's format, zlib's own deflate
// for the data, the checksum of the format summed here.

#include "platform/winapi/PdfDevicePrivate.h"

#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

/// The deflate level of content streams, fonts and images. Measured on
/// the streams of 1,000 price tags (900 KB): levels 1 to 3 take 2.9 ms
/// (117 to 112 KB), 4 and 6 take 4.6 ms (106 and 99 KB): 1.7 ms more on
/// a print of about 14 ms for a tenth less file.
constexpr int DeflateLevel = 3;
/// zlib's window (32 KB) and memory level (its default).
constexpr int WindowBits = 15;
constexpr int MemLevel = 8;

/// Adler-32's modulus, and the most bytes its two sums take in 32 bits
/// before they are reduced (zlib's NMAX).
constexpr uint32_t AdlerBase = 65521;
constexpr size_t AdlerMostBeforeReduce = 5552;

/// The two bytes before zlib's data: deflate in a 32 KB window, and the
/// level's class (2 for levels 2 to 5), checked to a multiple of 31.
constexpr uint16_t ZlibHeader()
{
    uint16_t Header = (8 + ((WindowBits - 8) << 4)) << 8;
    const int LevelClass = DeflateLevel < 2 ? 0 : DeflateLevel < 6 ? 1 : DeflateLevel == 6 ? 2 : 3;
    Header |= LevelClass << 6;
    return Header + 31 - Header % 31;
}

#if defined(__SSE2__)
/// Sums of Size bytes (a multiple of 16) as Adler-32 adds them to S1 and
/// S2, not reduced: Size * S1 + the weighted sum must fit (Size at most
/// AdlerMostBeforeReduce).
void AdlerBlock(const unsigned char* Data, size_t Size, uint64_t& S1, uint64_t& S2)
{
    // Each run of 16 bytes adds 16 * the S1 before it and its bytes
    // weighted 16 down to 1 to S2, its bytes to S1.
    const __m128i Zero = _mm_setzero_si128();
    const __m128i WeightsLow = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
    const __m128i WeightsHigh = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    __m128i Sum = Zero;       // the runs' bytes so far (two 64-bit lanes)
    __m128i Before = Zero;    // the sum before each run, added up (two 64-bit lanes)
    __m128i Weighted = Zero;  // the weighted bytes (four 32-bit lanes)
    const size_t Runs = Size / 16;
    for (size_t I = 0; I < Runs; ++I) {
        const __m128i Bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Data + 16 * I));
        Before = _mm_add_epi64(Before, Sum);
        Sum = _mm_add_epi64(Sum, _mm_sad_epu8(Bytes, Zero));
        Weighted = _mm_add_epi32(Weighted, _mm_madd_epi16(_mm_unpacklo_epi8(Bytes, Zero), WeightsLow));
        Weighted = _mm_add_epi32(Weighted, _mm_madd_epi16(_mm_unpackhi_epi8(Bytes, Zero), WeightsHigh));
    }
    alignas(16) uint64_t Sums[2], Befores[2];
    alignas(16) uint32_t Weights[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(Sums), Sum);
    _mm_store_si128(reinterpret_cast<__m128i*>(Befores), Before);
    _mm_store_si128(reinterpret_cast<__m128i*>(Weights), Weighted);
    S2 += 16 * (Runs * S1 + Befores[0] + Befores[1]) + Weights[0] + Weights[1] + Weights[2] + Weights[3];
    S1 += Sums[0] + Sums[1];
}
#endif

}  // namespace

uint32_t PdfAdler32(uint32_t Adler, const unsigned char* Data, size_t Size)
{
    uint64_t S1 = Adler & 0xFFFF;
    uint64_t S2 = Adler >> 16;
    while (Size > 0) {
        size_t Block = Size < AdlerMostBeforeReduce ? Size : AdlerMostBeforeReduce;
#if defined(__SSE2__)
        const size_t Whole = Block & ~size_t(15);
        AdlerBlock(Data, Whole, S1, S2);
        Data += Whole;
        Size -= Whole;
        Block -= Whole;
#endif
        for (size_t I = 0; I < Block; ++I) {
            S1 += Data[I];
            S2 += S1;
        }
        Data += Block;
        Size -= Block;
        S1 %= AdlerBase;
        S2 %= AdlerBase;
    }
    return static_cast<uint32_t>(S2 << 16 | S1);
}

PdfDeflater::PdfDeflater() : FStream(std::make_unique<z_stream>())
{
    // Raw deflate: the header and the checksum are written here, the
    // checksum faster than zlib sums it.
    FOk = deflateInit2(FStream.get(), DeflateLevel, Z_DEFLATED, -WindowBits, MemLevel, Z_DEFAULT_STRATEGY)
        == Z_OK;
}

PdfDeflater::~PdfDeflater()
{
    if (FOk)
        deflateEnd(FStream.get());
}

bool PdfDeflater::Run(const char* Data, size_t Size, std::string& Out)
{
    z_stream& Z = *FStream;
    if (!FOk || deflateReset(&Z) != Z_OK)
        return false;
    constexpr size_t HeaderSize = 2, CheckSize = 4;
    Out.resize(HeaderSize + deflateBound(&Z, static_cast<uLong>(Size)) + CheckSize);
    constexpr uint16_t Header = ZlibHeader();
    Out[0] = static_cast<char>(Header >> 8);
    Out[1] = static_cast<char>(Header & 0xFF);
    Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data));
    Z.avail_in = static_cast<uInt>(Size);
    Z.next_out = reinterpret_cast<Bytef*>(Out.data() + HeaderSize);
    Z.avail_out = static_cast<uInt>(Out.size() - HeaderSize - CheckSize);
    if (deflate(&Z, Z_FINISH) != Z_STREAM_END)
        return false;
    const uint32_t Check = PdfAdler32(1, reinterpret_cast<const unsigned char*>(Data), Size);
    size_t End = HeaderSize + Z.total_out;
    for (int Shift = 24; Shift >= 0; Shift -= 8)
        Out[End++] = static_cast<char>((Check >> Shift) & 0xFF);
    Out.resize(End);
    return true;
}
