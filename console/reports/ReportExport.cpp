/*
 * Turns report rows into the bytes of a text or CSV table and puts finished bytes on disk.
 * ExportBytes sends each field through Cell, and for CSV then through Quoted, before it joins them
 * and converts the whole table to UTF-8 at once. WriteExportFile knows nothing of the format: it
 * takes bytes as they are and reports a failure through its error text. No state is kept between
 * calls.
 */
#include "console/reports/ReportExport.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <unistd.h>

#include "framework/Translation.h"
#include "platform/Format.h"
#include "platform/TextCodec.h"
#include "records/ReportInfo.h"

namespace {

// The text as one cell: on one line, tabs as blanks, and never read as a formula.
std::wstring Cell(const std::wstring& text)
{
    std::wstring cell = text;
    for (wchar_t& c : cell) {
        if (c == L'\t' || c == L'\r' || c == L'\n')
            c = L' ';
    }
    // A cell of "-5" becomes "'-5", so a negative number also reaches the spreadsheet as text.
    if (!cell.empty() && (cell[0] == L'=' || cell[0] == L'+' || cell[0] == L'-' || cell[0] == L'@'))
        cell.insert(0, 1, L'\'');
    return cell;
}

std::wstring CannotWrite(const std::filesystem::path& target)
{
    return platform::Format(Translate(L"The file cannot be written: %s").c_str(), target.wstring());
}

// Each quote is followed by a second one, so a"b becomes "a""b". The outer quotes keep a comma
// inside the field from starting a new column.
std::wstring Quoted(const std::wstring& cell)
{
    std::wstring quoted = L"\"";
    for (const wchar_t c : cell) {
        quoted += c;
        if (c == L'"')
            quoted += L'"';
    }
    return quoted + L"\"";
}

} // namespace

std::wstring ExportPath(const std::wstring& typed, ExportFormat format)
{
    const std::wstring extension = format == ExportFormat::Text ? L".txt" : L".csv";
    return typed.find(extension) == std::wstring::npos ? typed + extension : typed;
}

std::string ExportBytes(const std::vector<ReportInfo>& rows, ExportFormat format)
{
    const bool text = format == ExportFormat::Text;
    const std::wstring end = text ? L"\r\n" : L"\r";
    std::wstring out =
        text ? L"Date\tAccount\tPC Name\tEvent\tDescription" : L"Date,Account,PC Name,Event,Description";
    out += end;
    for (const ReportInfo& row : rows) {
        const std::wstring* fields[] = {&row.date, &row.account, &row.pcName, &row.event, &row.description};
        bool first = true;
        for (const std::wstring* field : fields) {
            if (!first)
                out += text ? L"\t" : L",";
            first = false;
            out += text ? Cell(*field) : Quoted(Cell(*field));
        }
        out += end;
    }
    return platform::ToUtf8(out);
}

bool WriteExportFile(const std::wstring& path, const std::string& bytes, std::wstring& error)
{
    const std::filesystem::path target(path);
    std::filesystem::path temporary = target;
    // The process id keeps two processes that export to the same path from writing into one
    // temporary file.
    temporary += ".part-" + std::to_string(::getpid());
    {
        // The inner block closes the stream before the rename. The flush is tested as well,
        // because an error met only in the destructor would go unreported.
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file || !file.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !file.flush()) {
            error = CannotWrite(target);
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code renamed;
    std::filesystem::rename(temporary, target, renamed);
    if (renamed) {
        error = CannotWrite(target);
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    return true;
}
