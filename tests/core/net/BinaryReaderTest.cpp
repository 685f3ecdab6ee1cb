/*
 * Checks that binary data written by BinaryWriter comes back unchanged, both from memory and from
 * a stream, and that damaged or short data ends in the right exception. writeSample and
 * expectSample form a pair that must list the same values in the same order, because the data
 * carries no type marks. The later tests look at the buffering itself: a stream that records its
 * requests shows when a long read bypasses the buffer, and the buffered view shows what can be
 * read in place.
 */
#include "core/net/BinaryReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "core/net/BinaryWriter.h"

namespace {

// Every kind of value once, then a string long enough to cross the 65,536-byte buffers.
void writeSample(BinaryWriter& w, const std::string& big) {
    w.writeByte(0xAB);
    w.writeBool(true);
    w.writeInt16(-2);
    // 65,000, 4,000,000,000 and 18,000,000,000,000,000,000 each lie above the largest signed value
    // of their width, so a reader that took them as signed would return a negative number.
    w.writeUInt16(65'000);
    w.writeInt32(-123'456'789);
    w.writeUInt32(4'000'000'000u);
    w.writeInt64(-9'000'000'000'000LL);
    w.writeUInt64(18'000'000'000'000'000'000ULL);
    w.writeFloat(1.5f);
    w.writeDouble(-0.1);
    w.writeString("Grüße");
    w.writeString("");
    w.writeString(big);
}

void expectSample(BinaryReader& r, const std::string& big) {
    EXPECT_EQ(r.readByte(), 0xAB);
    EXPECT_TRUE(r.readBool());
    EXPECT_EQ(r.readInt16(), -2);
    EXPECT_EQ(r.readUInt16(), 65'000);
    EXPECT_EQ(r.readInt32(), -123'456'789);
    EXPECT_EQ(r.readUInt32(), 4'000'000'000u);
    EXPECT_EQ(r.readInt64(), -9'000'000'000'000LL);
    EXPECT_EQ(r.readUInt64(), 18'000'000'000'000'000'000ULL);
    EXPECT_EQ(r.readFloat(), 1.5f);
    // -0.1 has no exact binary form, yet the exact comparison holds because the same eight bytes
    // come back.
    EXPECT_EQ(r.readDouble(), -0.1);
    EXPECT_EQ(r.readString(), "Grüße");
    EXPECT_EQ(r.readString(), "");
    EXPECT_EQ(r.readString(), big);
    // Nothing may be left over; a value read with too few bytes would show here at the latest.
    EXPECT_TRUE(r.atEnd());
}

std::string sampleBytes(const std::string& big) {
    std::ostringstream out;
    {
        BinaryWriter w(out);
        writeSample(w, big);
        // The flush result is checked here because a failed write would otherwise first show up as
        // a confusing read error.
        EXPECT_TRUE(w.flush());
    }
    return out.str();
}

}  // namespace

TEST(BinaryReader, RoundTripFromMemoryAndFromStream) {
    // 200,000 bytes are more than three buffers of 65,536 (196,608), so the string is put together
    // across several refills.
    const std::string big(200'000, 'z');
    const std::string bytes = sampleBytes(big);
    {
        BinaryReader r{std::string_view(bytes)};
        expectSample(r, big);
    }
    {
        std::istringstream in(bytes);
        BinaryReader r(in);
        expectSample(r, big);
    }
}

TEST(BinaryReader, NumbersAreLittleEndianAndStringsCarryASevenBitLength) {
    std::ostringstream out;
    {
        // There is no flush call here: the bytes reach out when the writer leaves its scope, so
        // str() has to be called after the closing brace.
        BinaryWriter w(out);
        w.writeInt32(0x01020304);
        w.writeString(std::string(200, 'a'));
    }
    const std::string b = out.str();
    ASSERT_EQ(b.size(), 4u + 2u + 200u);
    EXPECT_EQ(b.substr(0, 4), std::string("\x04\x03\x02\x01", 4));
    EXPECT_EQ(static_cast<unsigned char>(b[4]), 0xC8);  // 200 = 0b1'1001000: low seven bits, more follows
    // The high bit is clear, so the length ends here: 72 from the first byte plus 1 * 128 gives
    // 200.
    EXPECT_EQ(static_cast<unsigned char>(b[5]), 0x01);
}

TEST(BinaryReader, EveryCutOfTheDataEndsWithEndOfDataNeverACrash) {
    const std::string bytes = sampleBytes("tail");
    // The full length is left out, since it would read without an error. For each cut the values
    // that lie before it are still compared, as expectSample checks them until the exception
    // leaves it.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        BinaryReader r{std::string_view(bytes.data(), cut)};
        EXPECT_THROW(expectSample(r, "tail"), BinaryReader::EndOfData);
    }
}

TEST(BinaryReader, ImpossibleStringLengthsAreFormatErrors) {
    const std::string tooLong("\xFF\xFF\xFF\xFF\x7F", 5);  // above 2^31 - 1
    // The fifth byte still says that more follows, but a 32-bit length never needs more than five
    // bytes of seven bits.
    const std::string sixBytes("\x80\x80\x80\x80\x80\x01", 6);
    for (const auto& b : {tooLong, sixBytes}) {
        BinaryReader r{std::string_view(b)};
        EXPECT_THROW(r.readString(), BinaryReader::FormatError);
    }
    // A length that promises more than the data holds ends early, without allocating the promise.
    const std::string promise(
        "\xFF\xFF\xFF\xFF\x07"
        "abc",
        8);
    // The five length bytes give 28 set bits plus 7 * 2^28, which is 2^31 - 1, the largest length
    // that is accepted; just three bytes follow. The literal is split because \x07 would otherwise
    // take a, b and c as further hex digits.
    BinaryReader r{std::string_view(promise)};
    EXPECT_THROW(r.readString(), BinaryReader::EndOfData);
}

TEST(BinaryReader, LongReadsFromAStreamGetEveryByteOrEndOfData) {
    // Longer than the buffer: partly from the buffer, the rest straight from the stream.
    std::string bytes(300'000, '\0');
    // The pattern repeats after 251 bytes, which does not divide 65,536, so a block skipped or
    // read twice shows up as wrong bytes.
    for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<char>(k * 31 % 251);
    {
        std::istringstream in(bytes);
        BinaryReader r(in);
        // Reading one byte fills the buffer first, so the long read below starts with buffered
        // data.
        EXPECT_EQ(r.readByte(), static_cast<uint8_t>(bytes[0]));
        std::string rest(bytes.size() - 1, '\0');
        r.readBytes(rest.data(), rest.size());
        EXPECT_EQ(rest, bytes.substr(1));
        EXPECT_EQ(r.position(), bytes.size());
        EXPECT_TRUE(r.atEnd());
    }
    {
        std::istringstream in(bytes.substr(0, 100'000));
        BinaryReader r(in);
        std::string more(150'000, '\0');
        EXPECT_THROW(r.readBytes(more.data(), more.size()), BinaryReader::EndOfData);
    }
}

namespace {

// A stream over bytes that records how many bytes each read asked of it.
class RecordingBuffer : public std::streambuf {
public:
    explicit RecordingBuffer(std::string bytes) : bytes(std::move(bytes)) {}
    std::vector<size_t> asked;

protected:
    // A block read on an istream ends up here, so each request of the reader leaves one entry. The
    // entry is the size asked for, even when fewer bytes are left; the shorter return value is how
    // the stream learns of its end.
    std::streamsize xsgetn(char* out, std::streamsize n) override {
        asked.push_back(static_cast<size_t>(n));
        const auto take = std::min<std::streamsize>(n, static_cast<std::streamsize>(bytes.size() - at));
        std::memcpy(out, bytes.data() + at, static_cast<size_t>(take));
        at += static_cast<size_t>(take);
        return take;
    }

private:
    std::string bytes;
    size_t at = 0;
};

std::string countingBytes(size_t n) {
    std::string bytes(n, '\0');
    for (size_t k = 0; k < n; ++k) bytes[k] = static_cast<char>(k * 31 % 251);
    return bytes;
}

}  // namespace

TEST(BinaryReader, ALongReadTakesWhatIsBufferedThenGoesStraightToItsTarget) {
    constexpr size_t BUFFER = BinaryReader::BUFFER_SIZE;
    struct Case {
        const char* what;
        size_t longRead;                // after a first read of 4 bytes
        std::vector<size_t> wantAsked;  // of the stream
    };
    // After the first 4 bytes a 65,536-byte buffer still holds 65,532. A read of 200,000 takes
    // those and asks the stream for the other 134,468 in one go. A rest of 100 is below LONG_READ,
    // so a whole buffer is requested again.
    const Case cases[] = {
        {"a rest of at least LONG_READ: straight", 200'000, {BUFFER, 200'000 - (BUFFER - 4)}},
        {"a rest of LONG_READ, shorter than the buffer: straight",
         BUFFER - 4 + BinaryReader::LONG_READ,
         {BUFFER, BinaryReader::LONG_READ}},
        {"a shorter rest: through the buffer", BUFFER - 4 + 100, {BUFFER, BUFFER}},
        {"within the buffer", 1'000, {BUFFER}},
    };
    const std::string bytes = countingBytes(300'000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingBuffer buffer(bytes);
        std::istream in(&buffer);
        BinaryReader r(in);
        // The casts to uint8_t keep bytes above 127 from being sign-extended and spoiling the
        // higher bits.
        EXPECT_EQ(r.readUInt32(),
                  static_cast<uint32_t>(static_cast<uint8_t>(bytes[0]) | static_cast<uint8_t>(bytes[1]) << 8 |
                                        static_cast<uint8_t>(bytes[2]) << 16 |
                                        static_cast<uint8_t>(bytes[3]) << 24));
        std::string got(c.longRead, '\0');
        r.readBytes(got.data(), got.size());
        EXPECT_EQ(got, bytes.substr(4, c.longRead));
        // Compared before the next readByte, which may have to ask the stream again.
        EXPECT_EQ(buffer.asked, c.wantAsked);
        EXPECT_EQ(r.readByte(), static_cast<uint8_t>(bytes[4 + c.longRead]));
    }
}

TEST(BinaryReader, BufferedBytesAreReadWhereTheyLie) {
    const std::string bytes = countingBytes(100'000);
    {
        BinaryReader r{std::string_view(bytes)};
        EXPECT_EQ(r.buffered().data(), bytes.data());  // the data itself, no copy
        EXPECT_EQ(r.buffered().size(), bytes.size());
        r.consume(3);
        EXPECT_EQ(r.position(), 3u);
        EXPECT_EQ(r.readByte(), static_cast<uint8_t>(bytes[3]));
        // 99,996 bytes are left and 100,000 are asked for. Passing over more than is buffered
        // counts as a mistake of the caller, not as the end of the data, and leaves the position
        // where it was.
        EXPECT_THROW(r.consume(bytes.size()), std::logic_error);
        EXPECT_EQ(r.position(), 4u);
    }
    {
        std::istringstream in(bytes);
        BinaryReader r(in);
        EXPECT_TRUE(r.buffered().empty());  // nothing read from the stream yet
        (void)r.readByte();
        EXPECT_EQ(r.buffered(), std::string_view(bytes).substr(1, BinaryReader::BUFFER_SIZE - 1));
        // Using up the whole buffer makes the next read refill it, and that read must go on at the
        // first byte behind it.
        r.consume(r.buffered().size());
        EXPECT_EQ(r.readByte(), static_cast<uint8_t>(bytes[BinaryReader::BUFFER_SIZE]));
    }
}
