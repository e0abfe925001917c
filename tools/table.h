#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tools {

// A fault in the content: names the table file, the row (1-based, 0 for the file as a whole) and
// the field, so that the build log says exactly what to fix. Thrown inside the content build and
// caught by the subcommand, which prints it and fails.
class ContentError : public std::runtime_error {
  public:
    ContentError(std::string file, int row, std::string field, const std::string& message);

    const std::string& file() const { return m_file; }
    int row() const { return m_row; }
    const std::string& field() const { return m_field; }

  private:
    std::string m_file;
    int m_row;
    std::string m_field;
};

// One row of a content table: a JSON object. The getters check presence and type and throw a
// ContentError naming the file, the row and the field. A row refers to its place in the table's
// document, which it shares with the other rows, instead of holding a copy: copying a JSON value
// takes a call per level of nesting.
class TableRow {
  public:
    // `value` lies inside `document`.
    TableRow(std::shared_ptr<const nlohmann::json> document, const nlohmann::json& value, std::string file,
             int row, std::string prefix = "");
    // A record that the caller keeps alive for as long as the row and the rows taken from it.
    TableRow(const nlohmann::json& value, std::string file, int row, std::string prefix = "")
        : TableRow(nullptr, value, std::move(file), row, std::move(prefix)) {}

    const std::string& file() const { return m_file; }
    int row() const { return m_row; }
    bool Has(const std::string& field) const { return m_value->contains(field); }

    std::string String(const std::string& field) const;
    std::string String(const std::string& field, const std::string& fallback) const;
    int Int(const std::string& field, int min, int max) const;
    int Int(const std::string& field, int min, int max, int fallback) const;
    double Number(const std::string& field, double min, double max) const;
    bool Bool(const std::string& field) const;
    bool Bool(const std::string& field, bool fallback) const;
    std::vector<std::string> StringList(const std::string& field) const;
    std::vector<int> IntList(const std::string& field, int min, int max) const;
    // A nested list of objects, each a row of its own ("field[2].name" in errors).
    std::vector<TableRow> Rows(const std::string& field) const;
    const nlohmann::json& Raw(const std::string& field) const;

    // Throws a ContentError about `field` of this row.
    [[noreturn]] void Fail(const std::string& field, const std::string& message) const;

  private:
    const nlohmann::json& Get(const std::string& field) const;

    std::shared_ptr<const nlohmann::json> m_document;
    const nlohmann::json* m_value;
    std::string m_file;
    int m_row;
    std::string m_prefix;
};

// A content table: a JSON file holding {"rows": [ {...}, ... ]} (or another list name; other
// top-level keys, such as "about", are notes for the reader). A missing file, bad JSON, a file
// nested deeper than platform::kMaxJsonDepth or a row that is not an object throws a ContentError.
std::vector<TableRow> LoadTable(const std::filesystem::path& path, const std::string& list = "rows");

// The file as JSON, with the same errors.
nlohmann::json LoadJsonFile(const std::filesystem::path& path);

}  // namespace tools
