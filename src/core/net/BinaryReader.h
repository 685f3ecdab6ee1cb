#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Reads the plain binary form of records: numbers little-endian, booleans as one byte, strings as a
// 7-bit-encoded byte length followed by UTF-8. Reads from memory (an answer body) or from a stream
// (a file) through a buffer of BUFFER_SIZE bytes. Running out of data throws EndOfData; a string
// length that cannot be right throws FormatError. A format that needs another byte order reads its
// bytes with readBytes and puts them together itself. A reader of many records takes the bytes that
// are already in memory through buffered() and consume(), without a copy, and the rest with one long
// readBytes, which a stream then hands straight to the target.
class BinaryReader {
public:
    static constexpr size_t BUFFER_SIZE = 65'536;
    static constexpr size_t LONG_READ = 16'384;

    class EndOfData : public std::runtime_error {
    public:
        EndOfData() : std::runtime_error("binary data ended early") {}
    };
    class FormatError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    explicit BinaryReader(std::string_view data);  // the memory must outlive the reader
    explicit BinaryReader(std::istream& in);
    BinaryReader(const BinaryReader&) = delete;
    BinaryReader& operator=(const BinaryReader&) = delete;

    uint8_t readByte();
    bool readBool();
    int16_t readInt16();
    uint16_t readUInt16();
    int32_t readInt32();
    uint32_t readUInt32();
    int64_t readInt64();
    uint64_t readUInt64();
    float readFloat();
    double readDouble();
    std::string readString();
    // From the buffer first; a rest of at least LONG_READ bytes then goes from the stream straight
    // into `out`, a shorter one through the buffer.
    void readBytes(void* out, size_t n);
    std::vector<uint8_t> readBytes(size_t n);

    // The bytes in memory that have not been read yet: the rest of the data of a reader over memory,
    // what the buffer holds of a stream (the stream itself is not read). Valid until the next call
    // that reads; consume(n) then moves past the first n of them.
    std::string_view buffered() const { return {cur, static_cast<size_t>(end - cur)}; }
    void consume(size_t n);

    // Whether every byte has been read (a record that leaves bytes behind did not fit the data).
    bool atEnd();
    uint64_t position() const { return consumed; }

private:
    uint64_t readLittle(int bytes);
    bool refill();

    std::istream* in = nullptr;
    std::unique_ptr<char[]> buffer;  // BUFFER_SIZE bytes for a stream, written before they are read
    const char* cur = nullptr;
    const char* end = nullptr;
    uint64_t consumed = 0;
};
