// The operation codes, statuses and Create-block constants of the record
// manager, shared by the engine and the pure parts below it (keydef, datafile).
#pragma once

#include <cstddef>
#include <cstdint>

namespace recman {

// Operation codes.
enum Op : int {
  kOpen = 0,
  kClose = 1,
  kInsert = 2,
  kUpdate = 3,
  kDelete = 4,
  kGetEqual = 5,
  kGetNext = 6,
  kGetPrevious = 7,
  kGetGreater = 8,
  kGetGreaterOrEqual = 9,
  kGetLessThan = 10,
  kGetLessOrEqual = 11,
  kGetFirst = 12,
  kGetLast = 13,
  kCreate = 14,
  kStat = 15,
  kBeginTransaction = 19,
  kEndTransaction = 20,
  kAbortTransaction = 21,
  kGetPosition = 22,
  kGetDirect = 23,
  kVersion = 26,
  kReset = 28,
  // Get operations + 50 return the key only (no record is read).
  kKeyOnlyBias = 50,
  kGetLastKeyOnly = kGetLast + kKeyOnlyBias,  // 63
};

// Statuses (the classic record-manager numbers).
enum Status : int16_t {
  kOk = 0,
  kInvalidOperation = 1,
  kIoError = 2,
  kFileNotOpen = 3,
  kKeyNotFound = 4,
  kDuplicateKey = 5,
  kInvalidKeyNumber = 6,
  kDifferentKeyNumber = 7,
  kInvalidPositioning = 8,
  kEndOfFile = 9,
  kModifiableKeyError = 10,
  kInvalidFileName = 11,
  kFileNotFound = 12,
  kDiskFull = 18,
  kKeyBufferTooShort = 21,
  kDataBufferTooShort = 22,
  kCreateFailed = 25,
  kInvalidRecordLength = 28,
  kInvalidKeyLength = 29,
  kNotRecordManagerFile = 30,
  kTransactionError = 36,
  kTransactionActive = 37,
  kEndTransactionError = 39,
  kInvalidRecordAddress = 43,
  kFileExists = 59,
  kFileLocked = 85,
  kPermissionError = 94,
};

inline constexpr std::size_t kPositionBlockSize = 128;
inline constexpr std::size_t kKeyBufferSize = 255;

// Key flags of a key segment in the Create block.
inline constexpr uint16_t kKeyDuplicates = 0x0001;
inline constexpr uint16_t kKeyModifiable = 0x0002;
inline constexpr uint16_t kKeySegmented = 0x0010;  // another segment of this key follows
inline constexpr uint16_t kKeyExtendedType = 0x0100;
// Extended key types.
inline constexpr uint8_t kTypeZstring = 11;
inline constexpr uint8_t kTypeUnsignedBinary = 14;
// File flags.
inline constexpr uint16_t kFileCompressed = 0x0008;

}  // namespace recman
