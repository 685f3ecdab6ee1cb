/*
 * Decodes little-endian numbers, flags and length-prefixed strings from a block of memory or from
 * a stream. Both sources share one window of unread bytes between cur and end; only a stream can
 * refill it. Numbers pass through readLittle and strings through the growing readBytes, and both
 * end in the readBytes that copies into a given target and throws EndOfData when the source runs
 * dry. The data carries no type marks, so values must be read in the order and widths they were
 * written.
 */
#include "core/net/BinaryReader.h"

#include <algorithm>
#include <bit>
#include <cstring>

// The bytes are not copied, so the caller's memory must outlive the reader.
BinaryReader::BinaryReader(std::string_view data) : cur(data.data()), end(data.data() + data.size()) {}

BinaryReader::BinaryReader(std::istream& in) : in(&in), buffer(new char[BUFFER_SIZE]) {}

// Overwrites the buffer from its start, so it may be called only when cur has reached end;
// otherwise unread bytes would be lost.
bool BinaryReader::refill() {
    if (!in) return false;
    in->read(buffer.get(), static_cast<std::streamsize>(BUFFER_SIZE));
    const auto got = in->gcount();
    cur = buffer.get();
    end = cur + got;
    return got > 0;
}

void BinaryReader::readBytes(void* out, size_t n) {
    auto* dst = static_cast<char*>(out);
    while (n > 0) {
        if (cur == end) {
            // A long rest goes straight into its target, not through the buffer.
            if (in && n >= LONG_READ) {
                in->read(dst, static_cast<std::streamsize>(n));
                // A stream may deliver less than was asked for; the loop then fetches the rest,
                // and only a read that brings nothing is the end.
                const auto got = static_cast<size_t>(in->gcount());
                if (got == 0) throw EndOfData();
                dst += got;
                n -= got;
                consumed += got;
                continue;
            }
            if (!refill()) throw EndOfData();
        }
        const size_t take = std::min(n, static_cast<size_t>(end - cur));
        std::memcpy(dst, cur, take);
        cur += take;
        dst += take;
        n -= take;
        consumed += take;
    }
}

// Moves on only within the bytes already buffered and never refills, so a larger n is a caller's
// mistake and throws.
void BinaryReader::consume(size_t n) {
    if (n > static_cast<size_t>(end - cur))
        throw std::logic_error("BinaryReader: consumed more than buffered");
    cur += n;
    consumed += n;
}

std::vector<uint8_t> BinaryReader::readBytes(size_t n) {
    std::vector<uint8_t> out;
    // Grow as the data arrives, so a damaged length cannot make one huge allocation up front.
    constexpr size_t step = 1 << 16;
    // 150,000 bytes arrive as 65,536, 65,536 and 18,928; if the data ends early, EndOfData is
    // thrown after at most one step too many was allocated.
    while (out.size() < n) {
        const size_t take = std::min(step, n - out.size());
        const size_t at = out.size();
        out.resize(at + take);
        readBytes(out.data() + at, take);
    }
    return out;
}

bool BinaryReader::atEnd() {
    // May read from the stream to find out, but what it fetches stays in the buffer for the next
    // read and is not counted as consumed.
    return cur == end && !refill();
}

uint64_t BinaryReader::readLittle(int bytes) {
    unsigned char b[8];
    readBytes(b, static_cast<size_t>(bytes));
    uint64_t v = 0;
    // Starts with the last byte, the highest one: 01 02 gives first 2, then 2 * 256 + 1 = 513. At
    // most eight bytes fit.
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[i];
    return v;
}

uint8_t BinaryReader::readByte() {
    return static_cast<uint8_t>(readLittle(1));
}
bool BinaryReader::readBool() {
    return readByte() != 0;
}
int16_t BinaryReader::readInt16() {
    // The cast keeps the bits, so FF FF is read as 65535 and becomes -1.
    return static_cast<int16_t>(readLittle(2));
}
uint16_t BinaryReader::readUInt16() {
    return static_cast<uint16_t>(readLittle(2));
}
int32_t BinaryReader::readInt32() {
    return static_cast<int32_t>(readLittle(4));
}
uint32_t BinaryReader::readUInt32() {
    return static_cast<uint32_t>(readLittle(4));
}
int64_t BinaryReader::readInt64() {
    return static_cast<int64_t>(readLittle(8));
}
uint64_t BinaryReader::readUInt64() {
    return readLittle(8);
}
float BinaryReader::readFloat() {
    // Takes the four bytes as the float's bit pattern; a normal cast would convert the number
    // instead.
    return std::bit_cast<float>(readUInt32());
}
double BinaryReader::readDouble() {
    return std::bit_cast<double>(readUInt64());
}

std::string BinaryReader::readString() {
    // Byte length in 7-bit groups, lowest first; the high bit of a byte says another one follows.
    uint32_t length = 0;
    for (int shift = 0;; shift += 7) {
        if (shift > 28) throw FormatError("string length: more than five bytes");
        const uint8_t b = readByte();
        if (shift == 28 && (b & 0x70) != 0) throw FormatError("string length: above 2^31 - 1");
        // For AC 02 the first byte gives 44 and announces another, which adds 2 << 7 = 256: the
        // length is 300.
        length |= static_cast<uint32_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0) break;
    }
    const auto bytes = readBytes(length);
    return std::string(bytes.begin(), bytes.end());
}
