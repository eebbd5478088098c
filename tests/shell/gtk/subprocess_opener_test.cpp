#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>

#include <fstream>
#include <sstream>
#include <string>

#include "shell/gtk/gio/subprocess_opener.hpp"

namespace velvinor::gtk {
namespace {

// The opener stand-in: writes its one argument and its environment to the
// file named by OPENER_TEST_OUT.
constexpr char recorder[] =
    "#!/bin/sh\n"
    "{ printf 'ARG=%s\\n' \"$1\"; env; } > \"$OPENER_TEST_OUT.part\"\n"
    "mv \"$OPENER_TEST_OUT.part\" \"$OPENER_TEST_OUT\"\n";

class SubprocessOpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        GError* error = nullptr;
        char* root = g_dir_make_tmp("velvinor-opener-XXXXXX", &error);
        ASSERT_NE(root, nullptr) << error->message;
        root_ = root;
        g_free(root);
        program_ = root_ + "/opener";
        out_ = root_ + "/seen";
        ASSERT_TRUE(g_file_set_contents(program_.c_str(), recorder, -1, nullptr));
        ASSERT_EQ(g_chmod(program_.c_str(), 0755), 0);
    }

    void TearDown() override {
        g_unlink(out_.c_str());
        g_unlink(program_.c_str());
        g_rmdir(root_.c_str());
        for (const char* name : {"OPENER_TEST_OUT", "OPENER_TEST_USER", "OPENER_TEST_LATER", "GDK_DEBUG",
                                 "DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"}) {
            g_unsetenv(name);
        }
    }

    // What the stand-in wrote, once it has.
    std::string seen() {
        GMainContext* context = g_main_context_default();
        const gint64 give_up = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
        while (!g_file_test(out_.c_str(), G_FILE_TEST_EXISTS) && g_get_monotonic_time() < give_up) {
            g_main_context_iteration(context, FALSE);
            g_usleep(5000);
        }
        std::ifstream in(out_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string root_;
    std::string program_;
    std::string out_;
};

TEST_F(SubprocessOpenerTest, ChildGetsTheEnvironmentTheProgramStartedWith) {
    g_setenv("OPENER_TEST_OUT", out_.c_str(), TRUE);
    g_setenv("OPENER_TEST_USER", "kept", TRUE);
    g_setenv("DESKTOP_STARTUP_ID", "velvinor-start_TIME1", TRUE);
    g_setenv("XDG_ACTIVATION_TOKEN", "token-1", TRUE);
    SubprocessOpener opener(program_);
    // Set by the program for its own toolkit after the opener was made.
    g_setenv("GDK_DEBUG", "gl-disable", TRUE);
    g_setenv("OPENER_TEST_LATER", "1", TRUE);
    g_setenv("OPENER_TEST_USER", "changed", TRUE);

    ASSERT_TRUE(opener.open("mailto:team@velvinor.example?subject=a b").ok());
    const std::string child = seen();
    ASSERT_NE(child, "") << "the opener did not run";
    EXPECT_NE(child.find("ARG=mailto:team@velvinor.example?subject=a b\n"), std::string::npos) << child;
    EXPECT_NE(child.find("\nOPENER_TEST_USER=kept\n"), std::string::npos) << child;
    for (const char* absent : {"GDK_DEBUG=", "OPENER_TEST_LATER=", "DESKTOP_STARTUP_ID=", "XDG_ACTIVATION_TOKEN="}) {
        EXPECT_EQ(child.find(std::string("\n") + absent), std::string::npos) << absent << "\n" << child;
    }
}

TEST_F(SubprocessOpenerTest, AnOpenerThatCannotStartIsAnError) {
    SubprocessOpener opener(root_ + "/missing");
    const Status started = opener.open("https://example.org/");
    ASSERT_FALSE(started.ok());
    EXPECT_NE(started.error().text, "");
}

}  // namespace
}  // namespace velvinor::gtk
