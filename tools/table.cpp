/*
 * Loads JSON content files and hands out their records as rows with checked getters, reporting
 * faults as exceptions that say where they lie. LoadTable parses through LoadJsonFile, puts the
 * document behind a shared pointer and gives each row a pointer into it. The getters fetch through
 * Get and report through Fail, which adds the row's place to the message. Nested rows keep the
 * number of their top-level row and carry a growing prefix, so a deep field is named by its whole
 * path.
 */
#include "tools/table.h"

#include "platform/json_depth.h"

#include <fstream>
#include <sstream>

namespace tools {
namespace {

// Leaves out the parts that do not apply: row 3 and field "name" give "FILE: row 3: field 'name':
// missing column", while row 0 and no field give just the file and the message.
std::string Describe(const std::string& file, int row, const std::string& field, const std::string& message) {
    std::ostringstream text;
    text << file;
    if (row > 0)
        text << ": row " << row;
    if (!field.empty())
        text << ": field '" << field << "'";
    text << ": " << message;
    return text.str();
}

}  // namespace

// The base class is initialised before the members, so Describe reads file and field before they
// are moved from.
ContentError::ContentError(std::string file, int row, std::string field, const std::string& message)
    : std::runtime_error(Describe(file, row, field, message)),
      m_file(std::move(file)),
      m_row(row),
      m_field(std::move(field)) {}

// The row keeps only a pointer to its value; holding the shared document is what keeps that
// pointer valid, also in copies of the row. With a null document the caller has to keep the value
// alive.
TableRow::TableRow(std::shared_ptr<const nlohmann::json> document, const nlohmann::json& value,
                   std::string file, int row, std::string prefix)
    : m_document(std::move(document)),
      m_value(&value),
      m_file(std::move(file)),
      m_row(row),
      m_prefix(std::move(prefix)) {}

// Callers pass the field's name relative to this row, since the prefix is added here; passing a
// full path would repeat it.
void TableRow::Fail(const std::string& field, const std::string& message) const {
    throw ContentError(m_file, m_row, m_prefix + field, message);
}

const nlohmann::json& TableRow::Get(const std::string& field) const {
    auto it = m_value->find(field);
    // Fail does not return, so the iterator is valid below. A field that is present but null
    // passes here and is left to the getter's type check.
    if (it == m_value->end())
        Fail(field, "missing column");
    return *it;
}

const nlohmann::json& TableRow::Raw(const std::string& field) const {
    return Get(field);
}

std::string TableRow::String(const std::string& field) const {
    const auto& value = Get(field);
    if (!value.is_string())
        Fail(field, "expected a string");
    return value.get<std::string>();
}

// The fallback replaces only an absent field; one that is null or of another type still fails. The
// other getters with a fallback work the same way.
std::string TableRow::String(const std::string& field, const std::string& fallback) const {
    return Has(field) ? String(field) : fallback;
}

int TableRow::Int(const std::string& field, int min, int max) const {
    const auto& value = Get(field);
    // A number written as 5.0 is parsed as floating point and is refused here.
    if (!value.is_number_integer())
        Fail(field, "expected a whole number");
    const auto number = value.get<long long>();
    // The range is checked on the wide value, before narrowing, so 4294967297 is reported instead
    // of turning into 1.
    if (number < min || number > max) {
        Fail(field, "value " + std::to_string(number) + " is outside " + std::to_string(min) + ".." +
                        std::to_string(max));
    }
    return static_cast<int>(number);
}

int TableRow::Int(const std::string& field, int min, int max, int fallback) const {
    return Has(field) ? Int(field, min, max) : fallback;
}

double TableRow::Number(const std::string& field, double min, double max) const {
    const auto& value = Get(field);
    if (!value.is_number())
        Fail(field, "expected a number");
    const double number = value.get<double>();
    // Written as a negated test so that NaN, for which both comparisons are false, is refused too.
    if (!(number >= min && number <= max)) {
        std::ostringstream text;
        text << "value " << number << " is outside " << min << ".." << max;
        Fail(field, text.str());
    }
    return number;
}

bool TableRow::Bool(const std::string& field) const {
    const auto& value = Get(field);
    if (!value.is_boolean())
        Fail(field, "expected true or false");
    return value.get<bool>();
}

bool TableRow::Bool(const std::string& field, bool fallback) const {
    return Has(field) ? Bool(field) : fallback;
}

std::vector<std::string> TableRow::StringList(const std::string& field) const {
    const auto& value = Get(field);
    if (!value.is_array())
        Fail(field, "expected a list of strings");
    std::vector<std::string> items;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // Positions in error messages count from 0, unlike row numbers, which count from 1.
        if (!value[i].is_string())
            Fail(field + "[" + std::to_string(i) + "]", "expected a string");
        items.push_back(value[i].get<std::string>());
    }
    return items;
}

// The range applies to each item, not to the length of the list; an empty list is accepted and
// gives an empty result.
std::vector<int> TableRow::IntList(const std::string& field, int min, int max) const {
    const auto& value = Get(field);
    if (!value.is_array())
        Fail(field, "expected a list of whole numbers");
    std::vector<int> items;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const std::string name = field + "[" + std::to_string(i) + "]";
        if (!value[i].is_number_integer())
            Fail(name, "expected a whole number");
        const auto number = value[i].get<long long>();
        if (number < min || number > max)
            Fail(name, "value " + std::to_string(number) + " is out of range");
        items.push_back(static_cast<int>(number));
    }
    return items;
}

std::vector<TableRow> TableRow::Rows(const std::string& field) const {
    const auto& value = Get(field);
    if (!value.is_array())
        Fail(field, "expected a list of records");
    std::vector<TableRow> rows;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // The child's prefix holds the full path, as its own Fail knows nothing of this row:
        // "items" at 2 inside "pages[1]." becomes "pages[1].items[2].". The error below passes the
        // name without the prefix, because this row's Fail adds it.
        const std::string name = m_prefix + field + "[" + std::to_string(i) + "].";
        if (!value[i].is_object())
            Fail(field + "[" + std::to_string(i) + "]", "expected a record");
        rows.emplace_back(m_document, value[i], m_file, m_row, name);
    }
    return rows;
}

nlohmann::json LoadJsonFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ContentError(path.string(), 0, "", "cannot open the file");
    nlohmann::json document;
    try {
        // Assigned inside the try block so that the parser's exceptions leave as ContentErrors,
        // the type that callers of the content code handle.
        document = nlohmann::json::parse(in);
    } catch (const nlohmann::json::exception& error) {
        // Not only syntax: a number too large for a double is an out-of-range error.
        throw ContentError(path.string(), 0, "", std::string("bad JSON: ") + error.what());
    }
    // The content build copies and prints what it reads, a call per level each.
    if (const int depth = platform::JsonDepth(document); depth > platform::kMaxJsonDepth) {
        throw ContentError(path.string(), 0, "",
                           "nested " + std::to_string(depth) + " levels deep; at most " +
                               std::to_string(platform::kMaxJsonDepth) + " are read");
    }
    return document;
}

std::vector<TableRow> LoadTable(const std::filesystem::path& path, const std::string& list) {
    const auto document = std::make_shared<const nlohmann::json>(LoadJsonFile(path));
    const std::string file = path.string();
    // The order matters: the constant operator[] must not be used with a missing key, so the type
    // and the key are checked first.
    if (!document->is_object() || !document->contains(list) || !(*document)[list].is_array()) {
        throw ContentError(file, 0, list, "expected an object with a list \"" + list + "\"");
    }
    std::vector<TableRow> rows;
    int number = 0;
    for (const auto& row : (*document)[list]) {
        // Counted before the check, so that the first row is reported as row 1.
        ++number;
        if (!row.is_object())
            throw ContentError(file, number, "", "a row must be a record");
        // Each row takes a share of the document, which therefore outlives this function until the
        // last row taken from it is gone.
        rows.emplace_back(document, row, file, number);
    }
    return rows;
}

}  // namespace tools
