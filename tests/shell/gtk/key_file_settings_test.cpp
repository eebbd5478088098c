#include <gtest/gtest.h>

#include <glib/gstdio.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <future>
#include <limits>
#include <string>
#include <vector>

#include "shell/gtk/gio/key_file_settings.hpp"

namespace velvinor::gtk {
namespace {

// A fresh folder per test; the store's file goes into a subfolder that does
// not exist yet, so every write also exercises the folder's creation.
class KeyFileSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        GError* error = nullptr;
        char* root = g_dir_make_tmp("velvinor-settings-XXXXXX", &error);
        ASSERT_NE(root, nullptr) << error->message;
        root_ = root;
        g_free(root);
        folder_ = root_ + "/com.velvinor.test";
        path_ = folder_ + "/settings.ini";
    }

    void TearDown() override { remove_tree(root_); }

    static void remove_tree(const std::string& path) {
        if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR) && !g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK)) {
            g_chmod(path.c_str(), 0700);
            if (GDir* dir = g_dir_open(path.c_str(), 0, nullptr)) {
                while (const char* name = g_dir_read_name(dir)) remove_tree(path + "/" + name);
                g_dir_close(dir);
            }
        }
        g_remove(path.c_str());
    }

    void write_file(const std::string& contents) {
        ASSERT_EQ(g_mkdir_with_parents(folder_.c_str(), 0700), 0);
        ASSERT_TRUE(g_file_set_contents(path_.c_str(), contents.data(), static_cast<gssize>(contents.size()), nullptr));
    }

    std::string read_file() const {
        char* contents = nullptr;
        gsize length = 0;
        if (!g_file_get_contents(path_.c_str(), &contents, &length, nullptr)) return "<unreadable>";
        std::string text(contents, length);
        g_free(contents);
        return text;
    }

    std::vector<std::string> folder_names() const {
        std::vector<std::string> names;
        if (GDir* dir = g_dir_open(folder_.c_str(), 0, nullptr)) {
            while (const char* name = g_dir_read_name(dir)) names.emplace_back(name);
            g_dir_close(dir);
        }
        return names;
    }

    std::string root_;
    std::string folder_;
    std::string path_;
};

TEST_F(KeyFileSettingsTest, MissingFileReadsZeroAndFalseAndStaysMissing) {
    KeyFileSettingsStore store(path_);
    EXPECT_EQ(store.integer_for_key("InterfaceZoomPercent"), 0);
    EXPECT_FALSE(store.bool_for_key("UseNewInterface"));
    EXPECT_FALSE(g_file_test(folder_.c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(KeyFileSettingsTest, WriteCreatesPrivateFolderAndKeepsTheOtherKey) {
    KeyFileSettingsStore store(path_);
    ASSERT_TRUE(store.set_integer("InterfaceZoomPercent", 110).ok());
    ASSERT_TRUE(store.set_bool("UseNewInterface", true).ok());
    EXPECT_EQ(store.integer_for_key("InterfaceZoomPercent"), 110);
    EXPECT_TRUE(store.bool_for_key("UseNewInterface"));
    ASSERT_TRUE(store.set_integer("InterfaceZoomPercent", 90).ok());
    EXPECT_EQ(store.integer_for_key("InterfaceZoomPercent"), 90);
    EXPECT_TRUE(store.bool_for_key("UseNewInterface"));
    ASSERT_TRUE(store.set_bool("UseNewInterface", false).ok());
    EXPECT_FALSE(store.bool_for_key("UseNewInterface"));
    EXPECT_EQ(store.integer_for_key("InterfaceZoomPercent"), 90);

    GStatBuf info;
    ASSERT_EQ(g_stat(folder_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(g_stat(path_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u) << "settings readable by others";
    // A write leaves only the file behind: the temporary one was renamed.
    EXPECT_EQ(folder_names(), std::vector<std::string>{"settings.ini"});
}

TEST_F(KeyFileSettingsTest, WriteKeepsForeignContentAndSeesOutsideChanges) {
    write_file("# kept by hand\n[Settings]\nUseNewInterface=true\nOther=x\n\n[Window]\nWidth=800\n");
    KeyFileSettingsStore store(path_);
    ASSERT_TRUE(store.set_integer("InterfaceZoomPercent", 120).ok());
    std::string text = read_file();
    EXPECT_NE(text.find("# kept by hand"), std::string::npos) << text;
    EXPECT_NE(text.find("Other=x"), std::string::npos) << text;
    EXPECT_NE(text.find("[Window]\nWidth=800"), std::string::npos) << text;
    EXPECT_TRUE(store.bool_for_key("UseNewInterface"));

    // Another process edits the file: the next read sees it.
    write_file("[Settings]\nInterfaceZoomPercent=80\n");
    EXPECT_EQ(store.integer_for_key("InterfaceZoomPercent"), 80);
    EXPECT_FALSE(store.bool_for_key("UseNewInterface"));
}

TEST_F(KeyFileSettingsTest, CorruptFileReadsEmptyUntilTheNextWriteReplacesIt) {
    const std::string corrupt = "this is [not a key file\n\xff\xfe\n";
    write_file(corrupt);
    KeyFileSettingsStore store(path_);
    EXPECT_EQ(store.integer_for_key("InterfaceZoomPercent"), 0);
    EXPECT_FALSE(store.bool_for_key("UseNewInterface"));
    EXPECT_EQ(read_file(), corrupt) << "a read rewrote the file";

    ASSERT_TRUE(store.set_bool("UseNewInterface", true).ok());
    EXPECT_TRUE(store.bool_for_key("UseNewInterface"));
    EXPECT_EQ(read_file(), "[Settings]\nUseNewInterface=true\n");
}

TEST_F(KeyFileSettingsTest, FolderAtThePathReadsEmptyAndAWriteReportsTheReason) {
    // A folder where the file should be cannot be read by anyone, root
    // included (chmod 000 does not stop root), and cannot be replaced.
    ASSERT_EQ(g_mkdir_with_parents(path_.c_str(), 0700), 0);
    KeyFileSettingsStore store(path_);
    EXPECT_EQ(store.integer_for_key("InterfaceZoomPercent"), 0);
    EXPECT_FALSE(store.bool_for_key("UseNewInterface"));
    Status written = store.set_integer("InterfaceZoomPercent", 110);
    ASSERT_FALSE(written.ok());
    EXPECT_NE(written.error().text.find("settings.ini"), std::string::npos) << written.error().text;
    EXPECT_TRUE(g_file_test(path_.c_str(), G_FILE_TEST_IS_DIR));
}

// A write that fails is reported, and the program goes on with the value it
// set, as with the user defaults: zoom keeps stepping from what it set, not
// from what the disk still holds. A later successful write hands the key
// back to the file.
TEST_F(KeyFileSettingsTest, ValueWhoseWriteFailedIsReadBackUntilAWriteSucceeds) {
    write_file("[Settings]\nInterfaceZoomPercent=100\nUseNewInterface=false\n");
    KeyFileSettingsStore store(path_);
    // A folder in place of the file cannot be replaced, by root either.
    ASSERT_EQ(g_remove(path_.c_str()), 0);
    ASSERT_EQ(g_mkdir(path_.c_str(), 0700), 0);
    for (std::int64_t zoom : {110, 120, 130}) {
        ASSERT_FALSE(store.set_integer("InterfaceZoomPercent", zoom).ok()) << zoom;
        EXPECT_EQ(store.integer_for_key("InterfaceZoomPercent"), zoom);
    }
    ASSERT_FALSE(store.set_bool("UseNewInterface", true).ok());
    EXPECT_TRUE(store.bool_for_key("UseNewInterface"));

    ASSERT_EQ(g_rmdir(path_.c_str()), 0);
    ASSERT_TRUE(store.set_integer("InterfaceZoomPercent", 90).ok());
    EXPECT_EQ(store.integer_for_key("InterfaceZoomPercent"), 90);
    // Another process changes the file: the key written last is the file's.
    write_file("[Settings]\nInterfaceZoomPercent=80\n");
    EXPECT_EQ(store.integer_for_key("InterfaceZoomPercent"), 80);
    // The interface flag was never written: it is still what the program set.
    EXPECT_TRUE(store.bool_for_key("UseNewInterface"));
}

// What stands at the path and is no settings file is never waited on and
// never replaced: a FIFO without a writer (whose plain open waits for one
// for ever), a device, and a file larger than any settings file, even one
// that begins like one. Reads find no value and say why once on standard
// error; a write fails with the reason and keeps the value in memory.
TEST_F(KeyFileSettingsTest, FifoDeviceOrHugeFileIsRefusedWithoutWaitingAndLeftAlone) {
    struct Case {
        const char* name;
        void (*make)(const std::string& path);
        const char* reason;
    };
    const Case cases[] = {
        {"fifo", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, "not a regular file"},
        {"device", [](const std::string& path) { ASSERT_EQ(symlink("/dev/null", path.c_str()), 0); },
         "not a regular file"},
        {"huge",
         [](const std::string& path) {
             std::string text = "[Settings]\nInterfaceZoomPercent=120\n";
             while (text.size() <= 64 * 1024) text += "# padding padding padding padding padding\n";
             ASSERT_TRUE(g_file_set_contents(path.c_str(), text.data(), static_cast<gssize>(text.size()), nullptr));
         },
         "larger than 64 KiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        remove_tree(folder_);
        ASSERT_EQ(g_mkdir_with_parents(folder_.c_str(), 0700), 0);
        c.make(path_);
        GStatBuf before;
        ASSERT_EQ(g_lstat(path_.c_str(), &before), 0);

        struct Seen {
            std::int64_t zoom = -1;
            bool flag = true;
            Status written;
            std::int64_t zoom_after_write = -1;
        };
        KeyFileSettingsStore store(path_);
        testing::internal::CaptureStderr();
        auto use = std::async(std::launch::async, [&store] {
            Seen seen;
            seen.zoom = store.integer_for_key("InterfaceZoomPercent");
            seen.flag = store.bool_for_key("UseNewInterface");
            seen.written = store.set_integer("InterfaceZoomPercent", 130);
            seen.zoom_after_write = store.integer_for_key("InterfaceZoomPercent");
            return seen;
        });
        if (use.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // Let every open() stuck on the FIFO go, so that the test ends.
            while (use.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
                int writer = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0) close(writer);
            }
            testing::internal::GetCapturedStderr();
            ADD_FAILURE() << "the store waited on the file";
            continue;
        }
        const Seen seen = use.get();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(seen.zoom, 0);
        EXPECT_FALSE(seen.flag);
        EXPECT_FALSE(seen.written.ok());
        EXPECT_NE(seen.written.error().text.find(path_), std::string::npos) << seen.written.error().text;
        EXPECT_NE(seen.written.error().text.find(c.reason), std::string::npos) << seen.written.error().text;
        EXPECT_EQ(said, "Velvinor: the settings file is not used: " + seen.written.error().text + "\n");
        EXPECT_EQ(seen.zoom_after_write, 130);

        GStatBuf after;
        ASSERT_EQ(g_lstat(path_.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(folder_names(), std::vector<std::string>{"settings.ini"});
    }
}

// A file that was refused and is then put right is read again, and a later
// refusal is said again.
TEST_F(KeyFileSettingsTest, RefusedFileIsReadOnceItIsASettingsFileAgain) {
    ASSERT_EQ(g_mkdir_with_parents(path_.c_str(), 0700), 0);
    KeyFileSettingsStore store(path_);
    testing::internal::CaptureStderr();
    EXPECT_EQ(store.integer_for_key("InterfaceZoomPercent"), 0);
    EXPECT_EQ(store.integer_for_key("InterfaceZoomPercent"), 0);
    ASSERT_EQ(g_rmdir(path_.c_str()), 0);
    write_file("[Settings]\nInterfaceZoomPercent=120\n");
    EXPECT_EQ(store.integer_for_key("InterfaceZoomPercent"), 120);
    ASSERT_EQ(g_remove(path_.c_str()), 0);
    ASSERT_EQ(g_mkdir(path_.c_str(), 0700), 0);
    EXPECT_EQ(store.integer_for_key("InterfaceZoomPercent"), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string line = "Velvinor: the settings file is not used: " + path_ +
                             " is not a regular file; it is left as it is\n";
    EXPECT_EQ(said, line + line);
}

TEST_F(KeyFileSettingsTest, OneBadLineCostsNoOtherKey) {
    write_file("stray text before any group\n# note\n[Settings]\nInterfaceZoomPercent=120\n"
               "this line is not a key\n\xff\xfe=broken\nUseNewInterface=true\n[Window]\nWidth=800\n");
    KeyFileSettingsStore store(path_);
    EXPECT_EQ(store.integer_for_key("InterfaceZoomPercent"), 120);
    EXPECT_TRUE(store.bool_for_key("UseNewInterface"));
    ASSERT_TRUE(store.set_integer("InterfaceZoomPercent", 130).ok());
    const std::string text = read_file();
    EXPECT_EQ(store.integer_for_key("InterfaceZoomPercent"), 130);
    EXPECT_NE(text.find("UseNewInterface=true"), std::string::npos) << text;
    EXPECT_NE(text.find("[Window]\nWidth=800"), std::string::npos) << text;
    EXPECT_EQ(text.find("stray text"), std::string::npos) << text;
}

// What a write killed between its temporary file and the rename leaves
// behind goes at the next start; nothing else in the folder is touched.
TEST_F(KeyFileSettingsTest, LeftoverTemporariesAreRemoved) {
    write_file("[Settings]\nInterfaceZoomPercent=120\n");
    for (const char* name : {"settings.ini.Ab3dE9", "settings.ini.zzzzzz", "settings.ini.bak", "notes.txt"}) {
        const std::string path = folder_ + "/" + name;
        ASSERT_TRUE(g_file_set_contents(path.c_str(), "x", 1, nullptr)) << name;
    }
    KeyFileSettingsStore store(path_);
    store.remove_leftover_temporaries();
    std::vector<std::string> names = folder_names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"notes.txt", "settings.ini", "settings.ini.bak"}));
    EXPECT_EQ(store.integer_for_key("InterfaceZoomPercent"), 120);
}

TEST_F(KeyFileSettingsTest, FileWithoutReadPermissionReadsEmptyAndIsReplacedByAWrite) {
    if (geteuid() == 0) GTEST_SKIP() << "running as root, which reads a file of mode 000 anyway";
    write_file("[Settings]\nInterfaceZoomPercent=120\nUseNewInterface=true\n");
    ASSERT_EQ(g_chmod(path_.c_str(), 0), 0);
    KeyFileSettingsStore store(path_);
    EXPECT_EQ(store.integer_for_key("InterfaceZoomPercent"), 0);
    EXPECT_FALSE(store.bool_for_key("UseNewInterface"));
    ASSERT_TRUE(store.set_integer("InterfaceZoomPercent", 90).ok());
    EXPECT_EQ(store.integer_for_key("InterfaceZoomPercent"), 90);
    EXPECT_FALSE(store.bool_for_key("UseNewInterface"));
}

TEST_F(KeyFileSettingsTest, FolderThatCannotBeCreatedIsReported) {
    // A file stands where the folder should be.
    ASSERT_TRUE(g_file_set_contents(folder_.c_str(), "x", 1, nullptr));
    KeyFileSettingsStore store(path_);
    Status written = store.set_bool("UseNewInterface", true);
    ASSERT_FALSE(written.ok());
    EXPECT_NE(written.error().text.find(folder_), std::string::npos) << written.error().text;
}

TEST_F(KeyFileSettingsTest, IntegersRoundTripAtTheLimitsOf64Bits) {
    KeyFileSettingsStore store(path_);
    for (std::int64_t value : {std::numeric_limits<std::int64_t>::min(), std::int64_t{-10}, std::int64_t{0},
                               std::int64_t{150}, std::int64_t{1} << 40, std::numeric_limits<std::int64_t>::max()}) {
        ASSERT_TRUE(store.set_integer("InterfaceZoomPercent", value).ok());
        EXPECT_EQ(store.integer_for_key("InterfaceZoomPercent"), value);
    }
}

struct StoredCase {
    std::string stored;
    std::int64_t as_integer;
    bool as_bool;
};

TEST_F(KeyFileSettingsTest, StoredTextsReadAsDocumented) {
    const StoredCase cases[] = {
        {"110", 110, true},
        {"-10", -10, true},
        {"+7", 7, true},
        {"  75  ", 75, true},
        {"0", 0, false},
        {"true", 1, true},
        {"TRUE", 1, true},
        {"false", 0, false},
        {"yes", 0, true},
        {"YES", 0, true},
        {"no", 0, false},
        {"", 0, false},
        {"abc", 0, false},
        {"12abc", 0, false},
        {"1.5", 0, false},
        {"0x10", 0, false},
        {"++1", 0, false},
        {"9223372036854775808", 0, false},
        {"-9223372036854775809", 0, false},
    };
    KeyFileSettingsStore store(path_);
    for (const StoredCase& c : cases) {
        SCOPED_TRACE("stored \"" + c.stored + "\"");
        write_file("[Settings]\nInterfaceZoomPercent=" + c.stored + "\nUseNewInterface=" + c.stored + "\n");
        EXPECT_EQ(store.integer_for_key("InterfaceZoomPercent"), c.as_integer);
        EXPECT_EQ(store.bool_for_key("UseNewInterface"), c.as_bool);
    }
}

TEST_F(KeyFileSettingsTest, KeysInOtherGroupsOrOddKeysAreNotRead) {
    write_file("[Other]\nInterfaceZoomPercent=120\n");
    KeyFileSettingsStore store(path_);
    EXPECT_EQ(store.integer_for_key("InterfaceZoomPercent"), 0);
    for (const char* key : {"", "a=b", "[x]", " Padded", "line\nbreak"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(store.integer_for_key(key), 0);
        EXPECT_FALSE(store.set_integer(key, 1).ok());
    }
    EXPECT_EQ(read_file(), "[Other]\nInterfaceZoomPercent=120\n");
}

TEST(DefaultSettingsPath, IsTheApplicationsFileInTheUserConfigFolder) {
    EXPECT_EQ(default_settings_path("com.example.app"),
              std::string(g_get_user_config_dir()) + "/com.example.app/settings.ini");
}

}  // namespace
}  // namespace velvinor::gtk
