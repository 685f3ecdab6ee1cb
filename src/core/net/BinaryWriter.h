#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>
#include <vector>

// Writes the binary form that BinaryReader reads, through a buffer of BUFFER_SIZE bytes. Call flush()
// at the end and check the stream: the destructor flushes too but cannot report a failure.
class BinaryWriter {
public:
    static constexpr size_t BUFFER_SIZE = 65'536;

    explicit BinaryWriter(std::ostream& out);
    BinaryWriter(const BinaryWriter&) = delete;
    BinaryWriter& operator=(const BinaryWriter&) = delete;
    ~BinaryWriter();

    void writeByte(uint8_t v);
    void writeBool(bool v);
    void writeInt16(int16_t v);
    void writeUInt16(uint16_t v);
    void writeInt32(int32_t v);
    void writeUInt32(uint32_t v);
    void writeInt64(int64_t v);
    void writeUInt64(uint64_t v);
    void writeFloat(float v);
    void writeDouble(double v);
    void writeString(std::string_view utf8);
    void writeBytes(const void* data, size_t n);

    // Hands the buffered bytes to the stream and flushes it; false when the stream failed.
    bool flush();

private:
    void writeLittle(uint64_t v, int bytes);

    std::ostream& out;
    std::vector<char> buffer;
};
