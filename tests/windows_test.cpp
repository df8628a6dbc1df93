// Windows only: the program's resources, long paths, and outputs that another
// program holds open. Runs the built quendarix under wine in the tests of the
// cross build.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <cerrno>
#include <cstdlib>

#include <quendarix/version.h>

#include "extraction_fixture.h"
#include "reports/console.h"
#include "safe_output/windows/security.h"

namespace {

namespace fs = std::filesystem;

// The DACL of a file as SDDL text; empty when it cannot be read.
std::wstring DaclText(const fs::path& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return L"";
    }
    LPWSTR text = nullptr;
    std::wstring dacl;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(
            descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
        dacl = text;
        LocalFree(text);
    }
    LocalFree(descriptor);
    return dacl;
}

// What the program carries of a replaced file's security, tested where wine
// cannot show it: under wine nothing (a DACL set there widens the file to
// 0775), on Windows the DACL as it was, protected; a DACL that cannot be
// read is an error, never the folder's default.
// What a console is given of UTF-8 text, block by block: UTF-16 with CR LF
// line ends, whatever the console's code page; a block that fills stops on
// a whole character, and the next block takes the rest.
TEST(WindowsConsoleTest, Utf8TextGoesToAConsoleAsUtf16) {
    const std::string text = "\xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0x.d88: no\n";
    wchar_t units[64];
    std::size_t used = 0;
    const int count = quendarix::ConsoleUnits(text.data(), text.size(), units, 64, &used);
    EXPECT_EQ(used, text.size());
    EXPECT_EQ(std::wstring(units, static_cast<std::size_t>(count)),
              L"\u30b2\u30fc\u30e0x.d88: no\r\n");
    // Room for four bytes: the first character (three bytes) alone.
    const int first = quendarix::ConsoleUnits(text.data(), text.size(), units, 4, &used);
    EXPECT_EQ(used, 3u);
    EXPECT_EQ(std::wstring(units, static_cast<std::size_t>(first)), L"\u30b2");
    // Bytes that are no UTF-8 become U+FFFD, and nothing is lost after them.
    const std::string broken = "a\xff\n";
    const int replaced = quendarix::ConsoleUnits(broken.data(), broken.size(), units, 64, &used);
    EXPECT_EQ(used, broken.size());
    EXPECT_EQ(std::wstring(units, static_cast<std::size_t>(replaced)), L"a\ufffd\r\n");
}

TEST(WindowsSecurityTest, SecurityIsCarriedOnlyWhereItKeepsItsWord) {
    const bool wine = std::getenv("WINEPREFIX") != nullptr;
    EXPECT_EQ(quendarix::RunningUnderWine(), wine);
    EXPECT_FALSE(quendarix::CarriesSecurity(true));
    EXPECT_TRUE(quendarix::CarriesSecurity(false));
    d88test::TempDir dir;
    const fs::path to = dir.path() / "to";
    const HANDLE file = CreateFileW(to.c_str(), GENERIC_WRITE | WRITE_DAC, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(quendarix::CarrySecurity((dir.path() / "missing").c_str(), file), ENOENT);
    if (!wine) {
        // Owner only, protected: the replacement gets exactly that.
        const fs::path from = dir.path() / "from";
        d88test::WriteFile(from, d88test::Bytes(3, 'f'));
        PSECURITY_DESCRIPTOR owner = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
            L"D:P(A;;FA;;;OW)", SDDL_REVISION_1, &owner, nullptr));
        BOOL present = FALSE;
        BOOL defaulted = FALSE;
        PACL dacl = nullptr;
        ASSERT_TRUE(GetSecurityDescriptorDacl(owner, &present, &dacl, &defaulted));
        ASSERT_EQ(
            SetNamedSecurityInfoW(const_cast<wchar_t*>(from.c_str()), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, dacl, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
        LocalFree(owner);
        EXPECT_EQ(quendarix::CarrySecurity(from.c_str(), file), 0);
        CloseHandle(file);
        EXPECT_EQ(DaclText(to), DaclText(from));
        return;
    }
    CloseHandle(file);
}

using d88test::Bytes;
using d88test::ExtractionTest;
using d88test::StandardDisk;
using d88test::StandardRun;

using d88test::OutputNames;
using d88test::Text;

// A GAME that another program holds open without sharing writes is left as
// it was, and the user is told why.
TEST_F(ExtractionTest, OutputHeldOpenByAnotherProgramIsLeftAlone) {
    const Bytes oldGame(100, 'g');
    d88test::WriteFile(work.path() / "GAME", oldGame);
    const HANDLE held = CreateFileW((work.path() / "GAME").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const d88test::ProcessResult result = RunOn(WriteImage(d88test::BuildDisk(StandardDisk())));
    CloseHandle(held);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.err, Text("GAME: in use by another program; left as it was\n"));
    EXPECT_EQ(Output("GAME"), oldGame);
    EXPECT_EQ(Output("OP"), StandardRun(0, 2, 10240));
    EXPECT_EQ(FilesInWork(), OutputNames);
}

// Standard output appended to the image (cmd's >>): nothing is written and
// the image stays as it was.
TEST_F(ExtractionTest, StandardOutputThatIsTheImageRefusesTheRun) {
    const Bytes image = d88test::BuildDisk(StandardDisk());
    const fs::path path = WriteImage(image);
    d88test::ProcessOptions options;
    options.stdoutMode = d88test::ProcessOptions::Redirect::Append;
    options.stdoutPath = path;
    const d88test::ProcessResult result =
        d88test::RunProcess(QUENDARIX_EXE, {path.u8string()}, work.path(), options);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err,
              Text("quendarix: standard output is the image; refusing to write to it\n"));
    EXPECT_EQ(d88test::ReadFile(path), image);
    EXPECT_TRUE(FilesInWork().empty());
}

// The version and description in the program's Properties, and its manifest.
TEST(WindowsProgram, CarriesTheProjectVersionAndAManifest) {
    const std::wstring program = fs::absolute(QUENDARIX_EXE).wstring();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> data(size);
    ASSERT_TRUE(GetFileVersionInfoW(program.c_str(), 0, size, data.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), QUENDARIX_VERSION_MAJOR);
    EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), QUENDARIX_VERSION_MINOR);
    EXPECT_EQ(HIWORD(fixed->dwFileVersionLS), QUENDARIX_VERSION_PATCH);
    EXPECT_EQ(HIWORD(fixed->dwProductVersionMS), QUENDARIX_VERSION_MAJOR);
    const auto text = [&](const wchar_t* name) {
        wchar_t* value = nullptr;
        UINT chars = 0;
        const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        if (!VerQueryValueW(data.data(), key.c_str(), reinterpret_cast<void**>(&value), &chars)) {
            return std::wstring();
        }
        return std::wstring(value);
    };
    const std::string version = QUENDARIX_VERSION_STRING;
    EXPECT_EQ(text(L"ProductVersion"), std::wstring(version.begin(), version.end()));
    EXPECT_EQ(text(L"FileVersion"), std::wstring(version.begin(), version.end()));
    EXPECT_EQ(text(L"ProductName"), L"quendarix");
    EXPECT_EQ(text(L"OriginalFilename"), L"quendarix.exe");
    EXPECT_NE(text(L"LegalCopyright").find(L"quendarix authors"), std::wstring::npos);
    EXPECT_FALSE(text(L"FileDescription").empty());

    HMODULE module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(resource, nullptr);
    const char* manifest = static_cast<const char*>(LockResource(LoadResource(module, resource)));
    const std::string text8(manifest, SizeofResource(module, resource));
    EXPECT_NE(text8.find("name=\"quendarix\" version=\"" + version + ".0\""), std::string::npos);
    EXPECT_NE(text8.find("asInvoker"), std::string::npos);
    EXPECT_NE(text8.find("<longPathAware"), std::string::npos);
    EXPECT_NE(text8.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"), std::string::npos);
    FreeLibrary(module);
}

TEST_F(ExtractionTest, ImageWithAPathLongerThan260CharactersOpens) {
    fs::path folder = images.path();
    while (folder.wstring().size() < 280) {
        folder /= std::string(40, 'd');
    }
    fs::create_directories(folder);
    const fs::path image = folder / "image.d88";
    d88test::WriteFile(image, d88test::BuildDisk(StandardDisk()));
    ASSERT_GT(image.wstring().size(), 260u);
    const d88test::ProcessResult result = RunOn(image);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    ExpectCompleteOutputs();
}

}  // namespace
