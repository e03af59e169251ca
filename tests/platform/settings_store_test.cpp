/*
 * Checks the store that keeps named values, grouped in sections, in a JSON file for the user, and
 * reads further files for the whole machine. The tests work on a temporary folder and mostly write
 * through one store and read through a new one, so a value has to pass through the file to be
 * seen. Failures are expected as a return value and as a message to the user, which a recording
 * sink collects. The last tests cover the file locations taken from the environment and the Base64
 * coding.
 */
#include "platform/SettingsStore.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "core/UserMessages.h"

namespace settings_store_test_cpp {
namespace {

namespace fs = std::filesystem;

namespace {

// Reads in binary so that contents can be compared byte for byte. A file that can't be opened
// gives an empty string.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before the function returns. Earlier contents are replaced.
    std::ofstream(path, std::ios::binary) << text;
}

class SettingsStoreTest : public ::testing::Test {
protected:
    SettingsStoreTest() {
        // mkdtemp overwrites the six X characters in place, so it needs a writable buffer and not
        // a literal.
        std::string pattern = (fs::temp_directory_path() / "pd3-settings-XXXXXX").string();
        root = mkdtemp(pattern.data());
        // The folders below the root are not created here, so the first write of a store has to
        // create them.
        userFile = root / "user" / "Pendula 3D" / "settings.json";
        machineFile = root / "machine" / "Pendula 3D" / "settings.json";
    }
    ~SettingsStoreTest() override {
        // With an error code passed in, a failed clean-up does not throw out of the destructor.
        std::error_code ignored;
        fs::permissions(root, fs::perms::owner_all, ignored);
        fs::remove_all(root, ignored);
    }
    // Each call gives a separate store on the same files, which plays the part of a later program
    // start or of a second running instance.
    std::unique_ptr<ui::SettingsStore> NewStore() {
        return std::make_unique<ui::SettingsStore>(userFile.string(),
                                                   std::vector<std::string>{machineFile.string()});
    }

    fs::path root, userFile, machineFile;
    // Declared before the scope that installs it, so it is still alive when that scope ends.
    RecordingMessageSink sink;
    ScopedUserMessageSink sinkScope{sink};
};

TEST_F(SettingsStoreTest, ValuesWrittenByOneStoreAreReadByTheNext) {
    // The zeros at the start, middle and end show that the length is kept and that nothing stops
    // at the first zero byte.
    const std::vector<uint8_t> bytes = {0, 1, 0, 255, 0};
    {
        auto store = NewStore();
        EXPECT_TRUE(store->SetInt("Environment", "OpenGL Workaround", 0));
        EXPECT_TRUE(store->SetText("Environment", "SoftwareGL", "1"));
        EXPECT_TRUE(store->SetText("Settings", "WindowsPos", "0,1,-1,-1,-1,-1,22,22,1046,770"));
        EXPECT_TRUE(store->SetBytes("Toolbars3.0\\TB-Bar0", "BarID", bytes));
        EXPECT_TRUE(store->SetBytes("Toolbars3.0\\TB-Bar0", "Empty", {}));
        EXPECT_TRUE(store->SetDefault("First Launch", "Already Launched"));
    }
    auto store = NewStore();
    // A stored 0 is not the default.
    EXPECT_EQ(store->GetInt("Environment", "OpenGL Workaround", -1), 0);
    EXPECT_EQ(store->GetText("Environment", "SoftwareGL"), "1");
    // A value stored as text can be read as a number if it holds one. The fallback is for names
    // that are absent, as with ZBuffer below.
    EXPECT_EQ(store->GetInt("Environment", "SoftwareGL", -1), 1);
    EXPECT_EQ(store->GetText("Environment", "ZBuffer", "none"), "none");
    EXPECT_EQ(store->GetInt("Environment", "ZBuffer", -1), -1);
    EXPECT_EQ(store->GetText("Settings", "WindowsPos"), "0,1,-1,-1,-1,-1,22,22,1046,770");
    EXPECT_EQ(store->GetBytes("Toolbars3.0\\TB-Bar0", "BarID"), bytes);
    // An empty byte list that was stored comes back as an empty list, while asking for bytes where
    // text is stored gives no value at all.
    EXPECT_EQ(store->GetBytes("Toolbars3.0\\TB-Bar0", "Empty"), std::vector<uint8_t>{});
    EXPECT_EQ(store->GetBytes("Settings", "WindowsPos"), std::nullopt);
    EXPECT_EQ(store->GetDefault("First Launch"), "Already Launched");
    EXPECT_TRUE(store->Has("Settings", "WindowsPos"));

    EXPECT_TRUE(store->Remove("Settings", "WindowsPos"));
    EXPECT_FALSE(NewStore()->Has("Settings", "WindowsPos"));
    EXPECT_EQ(NewStore()->GetText("Environment", "SoftwareGL"), "1");
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(SettingsStoreTest, ValueNamesComeBackInWrittenOrder) {
    auto store = NewStore();
    for (const char* name : {"b", "a", "c"}) store->SetText("Startup", name, "");
    // Overwriting keeps the place of the first write: the order stays b, a, c and does not become
    // b, c, a.
    store->SetText("Startup", "a", "changed");
    EXPECT_EQ(NewStore()->ValueNames("Startup"), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_TRUE(NewStore()->ValueNames("Nothing here").empty());
}

TEST_F(SettingsStoreTest, ChangesOfAnotherInstanceAreKept) {
    auto first = NewStore();
    auto second = NewStore();
    // Both have read the file before either wrote.
    EXPECT_EQ(first->GetText("Settings", "UserName"), "");
    EXPECT_EQ(second->GetText("Settings", "CompanyName"), "");
    EXPECT_TRUE(first->SetText("Settings", "UserName", "Ada"));
    // This store last read the file before the other one wrote. Writing its old copy back whole
    // would lose UserName, so the write has to build on what the file holds now.
    EXPECT_TRUE(second->SetText("Settings", "CompanyName", "Analytical Engines"));
    // Reads have to notice a newer file too: this store had already looked up the name and found
    // nothing.
    EXPECT_EQ(first->GetText("Settings", "CompanyName"), "Analytical Engines");
    auto third = NewStore();
    EXPECT_EQ(third->GetText("Settings", "UserName"), "Ada");
    EXPECT_EQ(third->GetText("Settings", "CompanyName"), "Analytical Engines");
}

TEST_F(SettingsStoreTest, MachineScopeIsReadFirstAndNeverWritten) {
    const std::string machineText = R"({"Startup": {"/opt/tools/first.pd3": "", "/opt/tools/second.pd3": ""},
                                        "First Launch": {"/opt/tools/welcome.html": ""}})";
    WriteFile(machineFile, machineText);
    auto store = NewStore();
    store->SetText("Startup", "/home/ada/mine.pd3", "");
    store->SetText("First Launch", "/home/ada/tour.html", "");
    // The two scopes are kept apart: the machine list does not include the user's entry, and the
    // default scope does not fall back to the machine's entries, as the check with Has shows.
    EXPECT_EQ(store->ValueNames("Startup", ui::SettingsStore::Scope::Machine),
              (std::vector<std::string>{"/opt/tools/first.pd3", "/opt/tools/second.pd3"}));
    EXPECT_EQ(store->ValueNames("Startup"), std::vector<std::string>{"/home/ada/mine.pd3"});
    EXPECT_EQ(store->ValueNames("First Launch", ui::SettingsStore::Scope::Machine),
              std::vector<std::string>{"/opt/tools/welcome.html"});
    EXPECT_FALSE(store->Has("Startup", "/opt/tools/first.pd3"));
    EXPECT_EQ(ReadFile(machineFile), machineText);
}

TEST_F(SettingsStoreTest, DamagedFileIsReportedOnceReadAsEmptyAndKept) {
    {
        auto store = NewStore();
        store->SetText("Settings", "UserName", "Ada");
        store->SetText("Settings", "CompanyName", "Analytical Engines");
    }
    std::string whole = ReadFile(userFile);
    // Cutting the text in half removes the closing braces, so what is left is no longer valid
    // JSON.
    std::string half = whole.substr(0, whole.size() / 2);
    WriteFile(userFile, half);

    auto store = NewStore();
    EXPECT_EQ(store->GetText("Settings", "UserName", "nobody"), "nobody");
    EXPECT_TRUE(store->ValueNames("Settings").empty());
    // Two reads have met the damaged file by now, but only the first may report it.
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_NE(sink.messages[0].text.find("settings.json.bad"), std::string::npos);

    EXPECT_TRUE(store->SetText("Settings", "UserName", "Grace"));
    EXPECT_EQ(sink.messages.size(), 1u);
    // The damaged text survives unchanged under the second name after a new settings file has been
    // written. Nothing is salvaged from it: CompanyName is missing from the list below.
    EXPECT_EQ(ReadFile(userFile.string() + ".bad"), half);
    auto next = NewStore();
    EXPECT_EQ(next->GetText("Settings", "UserName"), "Grace");
    EXPECT_EQ(next->ValueNames("Settings"), std::vector<std::string>{"UserName"});
    EXPECT_EQ(sink.messages.size(), 1u);
}

TEST_F(SettingsStoreTest, FailedWriteIsReportedAndLeavesTheFileAsItWas) {
    NewStore()->SetText("Settings", "UserName", "Ada");
    const std::string before = ReadFile(userFile);
    // Takes write permission from the folder and not from the file. Entries can no longer be
    // created or renamed there, while the file can still be read.
    fs::permissions(userFile.parent_path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                                fs::perms::group_exec | fs::perms::others_read |
                                                fs::perms::others_exec);
    // Permissions do not stop the superuser: the write runs in a child that
    // gives up its rights first (the folders stay readable to it).
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(root / "user", fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group has to go first, since after giving up the superuser id the process may no
        // longer change it. When the test is not run as superuser, this step is skipped.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
        RecordingMessageSink childSink;
        // The child works on a copy of the parent's memory, so messages and failed checks recorded
        // there would not reach the parent. It collects its own messages and passes the result
        // back as an exit code.
        SetUserMessageSink(&childSink);
        auto store = NewStore();
        bool stored = store->SetText("Settings", "UserName", "Grace");
        bool reported = childSink.messages.size() == 1 &&
                        childSink.messages[0].text.find("settings.json") != std::string::npos;
        // After the failed write the store must again give the old value, not the one it could not
        // save.
        bool unchanged = store->GetText("Settings", "UserName") == "Ada";
        // The first condition that failed picks the code, and 0 means that all held. _exit skips
        // the destructors, so the child does not delete the folder that the parent still needs.
        _exit(stored ? 11 : !reported ? 12 : !unchanged ? 13 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: could not drop rights, 11: stored, 12: not reported, 13: changed";
    EXPECT_EQ(ReadFile(userFile), before);
    // No half-written temporary file may be left behind next to the settings.
    for (const auto& entry : fs::directory_iterator(userFile.parent_path()))
        EXPECT_EQ(entry.path().filename().string().find(".saving"), std::string::npos) << entry.path();
}

TEST(SettingsLocations, FollowTheXdgVariables) {
    // An empty optional means that the variable was not set, which is different from set but
    // empty. The environment belongs to the whole process, so later tests depend on its being put
    // back.
    struct Saved {
        const char* name;
        std::optional<std::string> value;
    };
    std::vector<Saved> saved;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "HOME"}) {
        const char* value = std::getenv(name);
        saved.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    }
    setenv("HOME", "/home/ada", 1);
    setenv("XDG_CONFIG_HOME", "/cfg/ada", 1);
    // The middle entry is not an absolute path and has to be skipped; the other two keep their
    // order.
    setenv("XDG_CONFIG_DIRS", "/etc/site:relative:/etc/xdg", 1);
    EXPECT_EQ(ui::SettingsStore::DefaultUserFile(), "/cfg/ada/Pendula 3D/settings.json");
    EXPECT_EQ(ui::SettingsStore::DefaultMachineFiles(),
              (std::vector<std::string>{"/etc/site/Pendula 3D/settings.json", "/etc/xdg/Pendula 3D/settings.json"}));
    // Without the variables the defaults apply: .config below the home folder for the user, and
    // /etc/xdg for the machine.
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_CONFIG_DIRS");
    EXPECT_EQ(ui::SettingsStore::DefaultUserFile(), "/home/ada/.config/Pendula 3D/settings.json");
    EXPECT_EQ(ui::SettingsStore::DefaultMachineFiles(),
              std::vector<std::string>{"/etc/xdg/Pendula 3D/settings.json"});
    // The checks above are non-fatal, so this loop is reached even when one of them fails.
    for (const Saved& s : saved) {
        if (s.value) setenv(s.name, s.value->c_str(), 1);
        else unsetenv(s.name);
    }
}

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
    // The lengths from 0 to 6 cover each kind of ending: one byte left over gives two characters
    // and "==", two give three characters and "=". For "f", the bits 01100110 split into 011001
    // and 10 filled up with zeros, which are 25 and 32, so "Zg".
    const std::pair<const char*, const char*> vectors[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                                           {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                                                           {"foobar", "Zm9vYmFy"}};
    for (const auto& [plain, encoded] : vectors) {
        std::vector<uint8_t> bytes(plain, plain + std::strlen(plain));
        EXPECT_EQ(ui::EncodeBase64(bytes), encoded);
        EXPECT_EQ(ui::DecodeBase64(encoded), bytes) << encoded;
    }
    // In order: a length that is not a multiple of four, a single character too short to make a
    // byte, a character outside the alphabet, padding before the end, and padding at the start.
    // Each is refused as a whole, with no partly decoded bytes.
    for (const char* bad : {"Zg=", "Z===", "Zm9v!A==", "Zg==Zg==", "=Zg="}) EXPECT_EQ(ui::DecodeBase64(bad), std::nullopt) << bad;
}

}  // namespace

}  // namespace
}  // namespace settings_store_test_cpp
