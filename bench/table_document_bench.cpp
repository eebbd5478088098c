// The largest table the copy command takes: 500 rows of 20 cells with
// 2000000 bytes of text, rendered both ways, against a plain memory copy of
// the same size and against the same document built as a JSON tree. The
// document is built as the command builds it, copying each cell's form from
// the argument text, and once more escaping every cell. It is built with
// each random source there is: the program's on Linux (a ChaCha20 stream
// keyed from getrandom for each draw), getentropy 256 bytes a call as the
// program drew them before, and a cheap stand-in that shows what the
// document costs apart from the random bytes. Reading the arguments, which
// finds the forms that can be copied, is measured on its own.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "commands/telegram/table_arguments.hpp"
#include "commands/telegram/table_document.hpp"
#include "commands/telegram/table_limits.hpp"
#include "shell/gtk/gio/os_random_source.hpp"

namespace {

using velvinor::telegram::TableArguments;

// The program's random source on Linux.
using PlatformRandomSource = velvinor::gtk::OsRandomSource;

// getentropy(3), for comparison: at most 256 bytes a call.
class GetentropySource final : public velvinor::shell::RandomSource {
public:
    velvinor::Status fill(std::span<std::byte> out) override {
        while (!out.empty()) {
            const std::size_t chunk = std::min<std::size_t>(out.size(), 256);
            if (getentropy(out.data(), chunk) != 0) return velvinor::Error{"getentropy failed"};
            out = out.subspan(chunk);
        }
        return {};
    }
};

constexpr std::size_t rows = 500;
constexpr std::size_t columns = 20;
constexpr std::size_t cell_bytes =
    velvinor::telegram::max_table_text_bytes / (rows * columns);  // 200

// Mixed text: mostly words, Cyrillic letters of two bytes, and now and then
// the characters that need escaping or replacing.
std::string make_cell(std::size_t index) {
    static const std::string_view pieces[] = {
        "Task ", "Задача ", "report ", "отчёт ", "done", "\t", "готово ", "\"quoted\" ",
        "line\n", "строка\r\n", "2024-05-01 ", "исполнитель ", "owner ", "C:\\path ", "срок ",
    };
    std::string text;
    std::size_t next = index * 7;
    while (true) {
        const std::string_view piece = pieces[next++ % std::size(pieces)];
        if (text.size() + piece.size() > cell_bytes) break;
        text += piece;
    }
    text.append(cell_bytes - text.size(), '.');
    return text;
}

// The table as the command has it: read from the argument text the page
// sends, whose strings JSON.stringify writes as the JSON library's dump does
// for these texts. So each cell comes with its written form, which the
// document copies.
struct ReadTable {
    std::string json;
    TableArguments arguments;
};

const TableArguments& largest_table() {
    static const ReadTable table = [] {
        TableArguments given;
        for (std::size_t r = 0; r < rows; ++r) {
            auto& row = given.rows.emplace_back();
            for (std::size_t c = 0; c < columns; ++c) row.push_back(make_cell(r * columns + c));
        }
        for (std::size_t c = 0; c < columns; ++c) {
            given.widths.push_back(static_cast<std::uint32_t>(80 + c));
        }
        ReadTable t;
        t.json = nlohmann::json{{"rows", given.rows}, {"widths", given.widths}}.dump();
        if (!velvinor::telegram::read_table_arguments(t.json, t.arguments) || t.arguments.rows != given.rows ||
            t.arguments.widths != given.widths) {
            std::fprintf(stderr, "bench table does not read back\n");
            std::abort();
        }
        if (!velvinor::telegram::check_table_limits(t.arguments)) {
            std::fprintf(stderr, "bench table breaks the limits\n");
            std::abort();
        }
        if (std::count(t.arguments.escaped.begin(), t.arguments.escaped.end(), std::nullopt) != 0) {
            std::fprintf(stderr, "a bench cell has no written form to copy\n");
            std::abort();
        }
        return t;
    }();
    return table.arguments;
}

std::string build_document() {
    PlatformRandomSource random;
    auto document = velvinor::telegram::build_table_document(largest_table().rows, largest_table().escaped,
                                                             largest_table().widths, random);
    if (!document.ok()) {
        std::fprintf(stderr, "build failed: %s\n", document.error().text.c_str());
        std::abort();
    }
    return document.value().to_string();
}

std::size_t id_count() { return 1 + rows + 2 * rows * columns; }

// The comparison route: a JSON tree in the messenger's form, then dump().
// Its std::map objects keep members in byte order, as the format wants.
std::string build_document_through_tree(velvinor::shell::RandomSource& random) {
    std::vector<std::byte> entropy(id_count() * 16);
    if (!random.fill(entropy).ok()) std::abort();
    std::size_t next = 0;
    const auto new_id = [&] {
        static constexpr char hex[] = "0123456789abcdef";
        std::string id;
        for (std::size_t i = 0; i < 16; ++i) {
            auto b = std::to_integer<unsigned>(entropy[next++]);
            if (i == 6) b = (b & 0x0fu) | 0x40u;
            if (i == 8) b = (b & 0x3fu) | 0x80u;
            if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
            id += hex[b >> 4];
            id += hex[b & 0xfu];
        }
        return id;
    };
    using nlohmann::json;
    const auto& table = largest_table();
    json column_list = json::array();
    for (auto width : table.widths) column_list.push_back({{"width", width}});
    json table_value = {{"bordered", true}, {"columns", std::move(column_list)},
                        {"compact", true}, {"id", new_id()}};
    json row_list = json::array();
    for (const auto& row : table.rows) {
        json cells = json::array();
        for (const auto& text : row) {
            json paragraph = {
                {"id", new_id()},
                {"paragraph",
                 {{"alignment", "natural"},
                  {"firstLineIndent", 0},
                  {"headIndent", 0},
                  {"lineHeightMultiple", 1},
                  {"paragraphSpacingAfter", 0},
                  {"paragraphSpacingBefore", 0}}},
                {"runs", json::array({{{"attributes", json::object()}, {"text", text}}})},
                {"style", "body"}};
            cells.push_back({{"blocks", json::array({{{"type", "paragraph"},
                                                      {"value", std::move(paragraph)}}})},
                             {"colspan", 1},
                             {"horizontalAlignment", "natural"},
                             {"id", new_id()},
                             {"isHeader", false},
                             {"rowspan", 1},
                             {"verticalAlignment", "top"}});
        }
        row_list.push_back({{"cells", std::move(cells)}, {"id", new_id()}});
    }
    table_value["rows"] = std::move(row_list);
    json root = {{"blocks", json::array({{{"type", "table"}, {"value", std::move(table_value)}}})},
                 {"layoutDirection", "auto"},
                 {"schemaVersion", 1}};
    return root.dump();
}

std::string blank_ids(std::string document) {
    constexpr std::string_view key = R"("id":")";
    for (std::size_t at = document.find(key); at != std::string::npos;
         at = document.find(key, at)) {
        at += key.size();
        document.replace(at, 36, "<id>");
    }
    return document;
}

// A cheap stand-in for the system sources, to show what the document costs
// apart from the system calls. The program never uses it.
class CounterRandomSource final : public velvinor::shell::RandomSource {
public:
    velvinor::Status fill(std::span<std::byte> out) override {
        for (std::size_t at = 0; at < out.size(); at += sizeof state_) {
            state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
            std::memcpy(out.data() + at, &state_, std::min(sizeof state_, out.size() - at));
        }
        return {};
    }

private:
    std::uint64_t state_ = 1;
};

// With `escaped` (the cells' written forms) as the command builds it, or
// without, when every cell is escaped, as for a page whose argument text
// writes its strings some other way.
template <typename Source>
void build_with(benchmark::State& state, bool copy_written_forms = true) {
    const auto& table = largest_table();
    const velvinor::telegram::EscapedCells none;
    const auto& escaped = copy_written_forms ? table.escaped : none;
    Source random;
    std::size_t size = 0;
    for (auto _ : state) {
        auto document = velvinor::telegram::build_table_document(table.rows, escaped, table.widths, random);
        if (!document.ok()) std::abort();
        size = document.value().size();
        benchmark::DoNotOptimize(document.value().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.counters["document_bytes"] = static_cast<double>(size);
}

template <typename Source>
void draw_all_ids_with(benchmark::State& state) {
    Source random;
    std::vector<std::byte> entropy(id_count() * 16);
    for (auto _ : state) {
        if (!random.fill(entropy).ok()) std::abort();
        benchmark::DoNotOptimize(entropy.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * entropy.size()));
}

void BM_build_table_document_os_random(benchmark::State& state) { build_with<PlatformRandomSource>(state); }

void BM_build_table_document_os_random_escaping_every_cell(benchmark::State& state) {
    build_with<PlatformRandomSource>(state, false);
}

void BM_os_random_for_all_ids(benchmark::State& state) { draw_all_ids_with<PlatformRandomSource>(state); }

void BM_build_table_document_getentropy(benchmark::State& state) {
    build_with<GetentropySource>(state);
}

void BM_build_table_document_stand_in_random(benchmark::State& state) {
    build_with<CounterRandomSource>(state);
}

void BM_getentropy_for_all_ids(benchmark::State& state) {
    draw_all_ids_with<GetentropySource>(state);
}

void BM_build_plain_text(benchmark::State& state) {
    const auto& table = largest_table();
    std::size_t size = 0;
    for (auto _ : state) {
        auto plain = velvinor::telegram::build_plain_text(table.rows);
        size = plain.size();
        benchmark::DoNotOptimize(plain.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// The floor: copying as many bytes as the document has, into memory that is
// already there.
void BM_memcpy_document_size(benchmark::State& state) {
    const std::string source = build_document();
    auto target = std::make_unique<char[]>(source.size());
    for (auto _ : state) {
        std::memcpy(target.get(), source.data(), source.size());
        benchmark::DoNotOptimize(target.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}

// The same floor, but into a new string each time, as a build has to.
void BM_memcpy_document_size_into_new_string(benchmark::State& state) {
    const std::string source = build_document();
    for (auto _ : state) {
        std::string target(source.size(), '\0');
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}

void BM_json_tree_then_dump(benchmark::State& state) {
    PlatformRandomSource random;
    if (blank_ids(build_document_through_tree(random)) != blank_ids(build_document())) {
        std::fprintf(stderr, "the tree route writes another document\n");
        std::abort();
    }
    std::size_t size = 0;
    for (auto _ : state) {
        auto document = build_document_through_tree(random);
        size = document.size();
        benchmark::DoNotOptimize(document.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_read_table_arguments(benchmark::State& state) {
    const auto& table = largest_table();
    const std::string json =
        nlohmann::json{{"rows", table.rows}, {"widths", table.widths}}.dump();
    std::size_t cells = 0;
    for (auto _ : state) {
        auto arguments = velvinor::telegram::read_table_arguments(json);
        if (!arguments.ok()) std::abort();
        cells = arguments.value().rows.size() * arguments.value().widths.size();
        benchmark::DoNotOptimize(arguments.value().rows.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
    state.counters["json_bytes"] = static_cast<double>(json.size());
    state.counters["cells"] = static_cast<double>(cells);
}

// The same, read over the table of the call before, as the command does.
void BM_read_table_arguments_over_kept(benchmark::State& state) {
    const auto& table = largest_table();
    const std::string json =
        nlohmann::json{{"rows", table.rows}, {"widths", table.widths}}.dump();
    velvinor::telegram::TableArguments kept;
    for (auto _ : state) {
        if (!velvinor::telegram::read_table_arguments(json, kept)) std::abort();
        benchmark::DoNotOptimize(kept.rows.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
}

}  // namespace

BENCHMARK(BM_memcpy_document_size)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_memcpy_document_size_into_new_string)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_build_table_document_os_random)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_build_table_document_os_random_escaping_every_cell)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_build_table_document_getentropy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_build_table_document_stand_in_random)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_os_random_for_all_ids)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_getentropy_for_all_ids)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_build_plain_text)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_json_tree_then_dump)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_read_table_arguments)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_read_table_arguments_over_kept)->Unit(benchmark::kMicrosecond);

// After the runs, each ratio to its anchor: the document over a memory copy
// of as many bytes, and the JSON tree over the document. With repetitions
// the medians are compared, else the single runs.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    // In colour on a terminal only, as the library's own reporter.
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration) {
                times_[run.run_name.function_name].single = run.GetAdjustedRealTime();
            } else if (run.aggregate_name == "median") {
                times_[run.run_name.function_name].median = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n");
        ratio("build_table_document (OS random) / memcpy of its bytes", "BM_build_table_document_os_random",
              "BM_memcpy_document_size");
        ratio("build_table_document (stand-in random) / memcpy of its bytes",
              "BM_build_table_document_stand_in_random", "BM_memcpy_document_size");
        ratio("JSON tree then dump / build_table_document (OS random)", "BM_json_tree_then_dump",
              "BM_build_table_document_os_random");
    }

private:
    // The median when there is one, else the single run; 0 when not run.
    double time_of(const std::string& name) const {
        const auto found = times_.find(name);
        if (found == times_.end()) return 0;
        return found->second.median > 0 ? found->second.median : found->second.single;
    }

    void ratio(const char* label, const char* over, const char* under) const {
        const double a = time_of(over), b = time_of(under);
        if (a > 0 && b > 0) std::printf("%s: %.2fx\n", label, a / b);
    }

    struct Times {
        double single = 0;
        double median = 0;
    };
    std::map<std::string, Times> times_;
};

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
