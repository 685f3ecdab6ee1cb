#pragma once

#include "core/net/BinaryReader.h"
#include "core/net/BinaryWriter.h"

// A record kept in binary files and sent as a binary answer. readFromBinary reads exactly its own
// format from where the reader stands and leaves the reader after it; it throws (the reader's
// EndOfData or FormatError, or its own error) when the data does not fit.
class IBinarySerializable {
public:
    virtual ~IBinarySerializable() = default;
    virtual void readFromBinary(BinaryReader& reader) = 0;
    virtual void writeToBinary(BinaryWriter& writer) const = 0;
};
