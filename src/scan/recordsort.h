#pragma once
// Sorting the result store by one column's key.

#include "common/formatsettings.h"
#include "common/filerecords.h"

#include <cstdint>
#include <functional>
#include <vector>

// Reorders Store by the key of Column (0 full path, 1 kind text, 2 extension,
// 3 date text read back, 4 size), ascending or descending. Texts compare as
// UTF-16 code units; dates chronologically; sizes as signed numbers. Not stable.
// A date text that does not parse throws EConvertError before anything moves,
// so the store always keeps all its records. Any other Column changes nothing.
// Date texts are read as Format writes them. Moved, when given, receives for
// each place the place its record had before (empty when nothing moved).
void SortRecords(TFileRecords& Store, int Column, bool Descending, const TFormatSettings& Format,
                 std::vector<std::uint32_t>* Moved = nullptr);

// Reorders Store by a number per record, Rank(record), smaller first when
// ascending; records of equal rank keep their order in both directions.
// Moved as for SortRecords.
void SortRecordsByRank(TFileRecords& Store, const std::function<std::uint32_t(const TMyRecord&)>& Rank,
                       bool Descending, std::vector<std::uint32_t>* Moved = nullptr);
