// Every record type's line reader over the same fuzzed line. A parsed record is written and
// parsed again; writing that second record must give the same line, so the second parse
// equals the first in every field a line carries.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "platform/Format.h"
#include "records/GroupInfo.h"
#include "records/MemberInfo.h"
#include "records/OrderInfo.h"
#include "records/PcInfo.h"
#include "records/PriceInfo.h"
#include "records/ProductInfo.h"
#include "records/RecordLine.h"
#include "records/ReportInfo.h"

namespace {

template <typename Record>
void CheckRoundTrip(std::wstring_view line, int (*parse)(std::wstring_view, Record&),
                    std::wstring (*format)(const Record&))
{
    const size_t fieldCount = SplitTabFields(format(Record{})).size();
    Record first;
    const int parsed = parse(line, first);
    FUZZ_EXPECT(parsed == (SplitTabFields(line).size() >= fieldCount ? 1 : 0));
    if (parsed == 0) {
        return;
    }
    const std::wstring written = format(first);
    FUZZ_EXPECT(SplitTabFields(written).size() == fieldCount);
    FUZZ_EXPECT(written.find_first_of(L"\r\n") == std::wstring::npos);
    Record second;
    FUZZ_EXPECT(parse(written, second) == 1);
    FUZZ_EXPECT(format(second) == written);
}

// The field readers on each piece: numbers read back from their own "%d", fractions finite.
void CheckFieldReaders(std::wstring_view line)
{
    for (const std::wstring& field : SplitTabFields(line)) {
        const int64_t number = ReadInt64Field(field);
        FUZZ_EXPECT(ReadInt64Field(platform::Format(L"%d", number)) == number);
        const int small = ReadIntField(field);
        FUZZ_EXPECT(small == std::clamp<int64_t>(number, INT32_MIN, INT32_MAX));
        FUZZ_EXPECT(std::isfinite(ReadFloatField(field)));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::wstring line = fuzz::Text(data, size);
    CheckFieldReaders(line);
    CheckRoundTrip(line, ParsePcInfo, FormatPcInfo);
    CheckRoundTrip(line, ParseMemberInfo, FormatMemberInfo);
    CheckRoundTrip(line, ParseGroupInfo, FormatGroupInfo);
    CheckRoundTrip(line, ParsePriceInfo, FormatPriceInfo);
    CheckRoundTrip(line, ParseReportInfo, FormatReportInfo);
    CheckRoundTrip(line, ParseProductInfo, FormatProductInfo);
    CheckRoundTrip(line, ParseOrderInfo, FormatOrderInfo);
    return 0;
}
