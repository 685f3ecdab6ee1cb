/*
 * Turns typed values into bytes in a buffer that spills to the stream when it is full. Integers go
 * through writeLittle, floating-point values become their bit pattern first, strings get a length
 * prefix, and all of them end in writeBytes, the one place that appends. The tail stays in the
 * buffer until flush or destruction.
 */
#include "core/net/BinaryWriter.h"

#include <bit>
#include <cstring>

BinaryWriter::BinaryWriter(std::ostream& out) : out(out) {
    buffer.reserve(BUFFER_SIZE);
}

BinaryWriter::~BinaryWriter() {
    flush();
}

void BinaryWriter::writeBytes(const void* data, size_t n) {
    const auto* src = static_cast<const char*>(data);
    while (n > 0) {
        // Spills only when more bytes are due, so take is at least 1 and the loop advances. From
        // an empty buffer, 70,000 bytes write out 65,536 and leave 4,464 behind.
        if (buffer.size() == BUFFER_SIZE) {
            out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            buffer.clear();
        }
        const size_t take = std::min(n, BUFFER_SIZE - buffer.size());
        buffer.insert(buffer.end(), src, src + take);
        src += take;
        n -= take;
    }
}

bool BinaryWriter::flush() {
    if (!buffer.empty()) {
        out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        buffer.clear();
    }
    out.flush();
    return static_cast<bool>(out);
}

void BinaryWriter::writeLittle(uint64_t v, int bytes) {
    unsigned char b[8];
    // Shifts make the order independent of the host: 0x1234 in 2 bytes gives 0x34, 0x12.
    for (int i = 0; i < bytes; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    writeBytes(b, static_cast<size_t>(bytes));
}

void BinaryWriter::writeByte(uint8_t v) {
    writeLittle(v, 1);
}
void BinaryWriter::writeBool(bool v) {
    writeLittle(v ? 1 : 0, 1);
}
void BinaryWriter::writeInt16(int16_t v) {
    writeLittle(static_cast<uint16_t>(v), 2);
}
void BinaryWriter::writeUInt16(uint16_t v) {
    writeLittle(v, 2);
}
void BinaryWriter::writeInt32(int32_t v) {
    writeLittle(static_cast<uint32_t>(v), 4);
}
void BinaryWriter::writeUInt32(uint32_t v) {
    writeLittle(v, 4);
}
void BinaryWriter::writeInt64(int64_t v) {
    writeLittle(static_cast<uint64_t>(v), 8);
}
void BinaryWriter::writeUInt64(uint64_t v) {
    writeLittle(v, 8);
}
void BinaryWriter::writeFloat(float v) {
    writeUInt32(std::bit_cast<uint32_t>(v));
}
void BinaryWriter::writeDouble(double v) {
    writeUInt64(std::bit_cast<uint64_t>(v));
}

void BinaryWriter::writeString(std::string_view utf8) {
    auto n = static_cast<uint32_t>(utf8.size());
    // Seven bits per byte, lowest group first, the high bit meaning more follow: 300 gives 0xAC,
    // 0x02.
    while (n >= 0x80) {
        writeByte(static_cast<uint8_t>(n | 0x80));
        n >>= 7;
    }
    writeByte(static_cast<uint8_t>(n));
    writeBytes(utf8.data(), utf8.size());
}
