/*
 * Checks the built Windows program by reading its embedded resources and image bytes, without
 * running it. Program opens the executable beside the tests' folder with LoadLibraryExW as a data
 * and image-resource file, and holds the module until it is destroyed. The tests read through it
 * the version strings, the fixed version block, the first icon group, the manifest and the PE
 * header. Each test makes its own Program. A test that reads resources through the module first
 * asserts that the load succeeded, because a failed load leaves the module null.
 */
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <set>

#include <windows.h>

namespace
{
/** The program beside the tests' folder, loaded as data to read its resources. */
struct Program
{
    // These flags map the file only for reading its data and resources, so none of its code runs
    // and its imports are not resolved. If the load fails, module stays null.
    Program()
    {
        module = LoadLibraryExW (file.getFullPathName().toWideCharPointer(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    }

    // FreeLibrary runs only after a successful load, which balances the single LoadLibraryExW call
    // in the constructor.
    ~Program()
    {
        if (module != nullptr)
            FreeLibrary (module);
    }

    // Looks the resource up by type and numeric id, loads it and returns its bytes as a
    // MemoryBlock. It returns an empty block when either lookup fails, so callers check the size
    // or whether the result parses.
    juce::MemoryBlock resource (const wchar_t* type, int id) const
    {
        if (auto* found = FindResourceW (module, MAKEINTRESOURCEW (id), type))
            if (auto* loaded = LoadResource (module, found))
                return { LockResource (loaded), (size_t) SizeofResource (module, found) };

        return {};
    }

    // Reads one string from the file's version information by path, not through module, so it
    // works even when the data load failed. It returns an empty string if the file has no version
    // block, if the read fails, or if the value is missing or zero-length.
    juce::String versionValue (const wchar_t* name) const
    {
        auto size = GetFileVersionInfoSizeW (path(), nullptr);
        juce::HeapBlock<char> info (size);

        if (size == 0 || ! GetFileVersionInfoW (path(), 0, size, info))
            return {};

        wchar_t* value = nullptr;
        UINT length = 0;
        // Values are found only under this one StringFileInfo table, so a value stored under any
        // other table reads as empty.
        const auto key = juce::String ("\\StringFileInfo\\040904B0\\") + name;

        if (! VerQueryValueW (info, key.toWideCharPointer(), (void**) &value, &length) || length == 0)
            return {};

        return juce::String (value);
    }

    const wchar_t* path() const  { return file.getFullPathName().toWideCharPointer(); }

    // Looks for Quorlo.exe in the parent of the folder that holds the test runner, not beside the
    // runner itself.
    juce::File file = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                          .getParentDirectory().getParentDirectory().getChildFile ("Quorlo.exe");
    HMODULE module = nullptr;
};
} // namespace

TEST (ProgramResources, VersionInformationNamesTheProgramAndItsVersion)
{
    Program program;
    // Stopping here with the path in the message keeps a missing build from showing up as a row of
    // empty-string mismatches.
    ASSERT_TRUE (program.file.existsAsFile()) << program.file.getFullPathName();

    EXPECT_EQ (program.versionValue (L"ProductName"), "Quorlo");
    // Both string forms of the version must equal the build's JUCE_APPLICATION_VERSION_STRING.
    EXPECT_EQ (program.versionValue (L"ProductVersion"), JUCE_APPLICATION_VERSION_STRING);
    EXPECT_EQ (program.versionValue (L"FileVersion"), JUCE_APPLICATION_VERSION_STRING);
    EXPECT_EQ (program.versionValue (L"OriginalFilename"), "Quorlo.exe");
    // Only the start of the description is fixed, so any text may follow the name and its space.
    EXPECT_TRUE (program.versionValue (L"FileDescription").startsWith ("Quorlo "));
    EXPECT_FALSE (program.versionValue (L"CompanyName").isEmpty());

    // The numeric form, which installers and Explorer compare.
    DWORD handle = 0;
    const auto size = GetFileVersionInfoSizeW (program.path(), &handle);
    juce::HeapBlock<char> info (size);
    ASSERT_TRUE (GetFileVersionInfoW (program.path(), 0, size, info));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // Querying the root path returns the VS_FIXEDFILEINFO block, which holds each version as two
    // 32-bit halves of 16-bit parts.
    ASSERT_TRUE (VerQueryValueW (info, L"\\", (void**) &fixed, &length));
    // The dotted version string is split into parts, and the first three are checked against the
    // 16-bit words. For example, version 1.4.2 needs dwFileVersionMS = 0x00010004 and a high word
    // of 2 in dwFileVersionLS. The fourth word is not compared.
    const auto parts = juce::StringArray::fromTokens (JUCE_APPLICATION_VERSION_STRING, ".", {});
    EXPECT_EQ (HIWORD (fixed->dwFileVersionMS), parts[0].getIntValue());
    EXPECT_EQ (LOWORD (fixed->dwFileVersionMS), parts[1].getIntValue());
    EXPECT_EQ (HIWORD (fixed->dwFileVersionLS), parts[2].getIntValue());
    // The product version must match the file version in the high 32 bits only.
    EXPECT_EQ (fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ (fixed->dwFileType, (DWORD) VFT_APP);
}

TEST (ProgramResources, IconComesInEverySizeWindowsShows)
{
    Program program;
    ASSERT_NE (program.module, nullptr);

    // The first icon group, RT_GROUP_ICON (GRPICONDIR: three WORDs, then 14-byte entries of which the first
    // byte is the width, 0 for 256).
    const auto group = program.resource (MAKEINTRESOURCEW (14), 1);
    // The six-byte header must be present before its entry count is read from bytes 4 and 5.
    ASSERT_GE (group.getSize(), 6u);
    const auto* bytes = static_cast<const juce::uint8*> (group.getData());
    // The count is a little-endian WORD, so the low byte comes first.
    const auto count = (size_t) (bytes[4] | (bytes[5] << 8));
    // The exact size rules out truncated or trailing data, so every entry read below lies inside
    // the block. For example, 9 entries make 6 + 9 × 14 = 132 bytes.
    ASSERT_EQ (group.getSize(), 6 + 14 * count);

    std::set<int> sizes;
    for (size_t i = 0; i < count; ++i)
    {
        // Entry i starts at byte 6 + 14 × i. A width or height byte of 0 stands for 256, because a
        // byte holds at most 255.
        const auto width = bytes[6 + 14 * i] == 0 ? 256 : bytes[6 + 14 * i];
        const auto height = bytes[6 + 14 * i + 1] == 0 ? 256 : bytes[6 + 14 * i + 1];
        // Every image in the group must be square.
        EXPECT_EQ (width, height);
        sizes.insert (width);
    }

    // The set drops duplicates, so two images of one size with different colour depths still pass.
    // Every listed size must be present, and no other size may appear.
    EXPECT_EQ (sizes, (std::set<int> { 16, 20, 24, 32, 40, 48, 64, 128, 256 }));

    for (int size : { 16, 32, 256 })
    {
        // Asks for icon 1 at each size Windows commonly shows. A null handle means the group could
        // not give an image at that size.
        auto* icon = (HICON) LoadImageW (program.module, MAKEINTRESOURCEW (1), IMAGE_ICON, size, size, 0);
        EXPECT_NE (icon, nullptr) << size;
        if (icon != nullptr)
            DestroyIcon (icon);
    }
}

TEST (ProgramResources, ManifestDeclaresDpiAwarenessCommonControlsAndUtf8)
{
    Program program;
    ASSERT_NE (program.module, nullptr);

    // The manifest, RT_MANIFEST 1. Windows refuses to start a program whose manifest is not
    // well-formed XML.
    const auto text = program.resource (MAKEINTRESOURCEW (24), 1).toString();
    // parse returns null for text that is not well-formed XML, which the next assert reports along
    // with the text.
    const auto manifest = juce::XmlDocument::parse (text);
    ASSERT_NE (manifest, nullptr) << text;
    EXPECT_EQ (manifest->getTagName(), "assembly");

    // find walks every descendant depth-first and keeps the first element whose tag name matches
    // exactly, at any depth. It returns null when none matches.
    auto find = [&] (const juce::String& tag) -> const juce::XmlElement*
    {
        const juce::XmlElement* found = nullptr;

        // search is held in a std::function so the lambda can call itself. The walk continues
        // after a match, but found is set only once, so document order decides which element is
        // returned.
        std::function<void (const juce::XmlElement&)> search = [&] (const juce::XmlElement& e)
        {
            for (auto* child : e.getChildIterator())
            {
                if (found == nullptr && child->getTagName() == tag)
                    found = child;

                search (*child);
            }
        };

        search (*manifest);
        return found;
    };

    auto* awareness = find ("dpiAwareness");
    ASSERT_NE (awareness, nullptr);
    // startsWith lets other values follow PerMonitorV2 in the same element's text.
    EXPECT_TRUE (awareness->getAllSubText().startsWith ("PerMonitorV2"));

    // The first dependentAssembly in document order is taken as the common-controls dependency, so
    // any other dependency listed before it would fail the name check below.
    auto* controls = find ("dependentAssembly");
    ASSERT_NE (controls, nullptr);
    auto* identity = controls->getChildByName ("assemblyIdentity");
    ASSERT_NE (identity, nullptr);
    EXPECT_EQ (identity->getStringAttribute ("name"), "Microsoft.Windows.Common-Controls");
    EXPECT_EQ (identity->getStringAttribute ("version"), "6.0.0.0");

    auto* codePage = find ("activeCodePage");
    ASSERT_NE (codePage, nullptr);
    EXPECT_EQ (codePage->getAllSubText(), "UTF-8");
}

TEST (ProgramResources, ReleaseProgramCarriesNoSymbols)
{
    Program program;
    juce::MemoryBlock image;
    ASSERT_TRUE (program.file.loadFileAsData (image));
    // A file shorter than 0x40 bytes cannot hold the DOS header field at 0x3c that gives the PE
    // header's offset.
    ASSERT_GT (image.getSize(), 0x40u);

    // The COFF header after "PE\0\0": the symbol table's place and size are 0 once stripped.
    const auto* bytes = static_cast<const juce::uint8*> (image.getData());
    // The field at 0x3c is a little-endian 32-bit offset to the "PE\0\0" signature.
    const auto pe = (size_t) juce::ByteOrder::littleEndianInt (bytes + 0x3c);
    // The 4-byte signature plus the first 20 bytes of the COFF header end at pe + 24, so the reads
    // at pe + 12 and pe + 16 stay inside the image.
    ASSERT_LT (pe + 24, image.getSize());
    // Only the first two bytes of the signature are compared.
    ASSERT_EQ (juce::String (reinterpret_cast<const char*> (bytes + pe), 2), "PE");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + pe + 12), 0u);   // PointerToSymbolTable
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + pe + 16), 0u);   // NumberOfSymbols
    // The section name is searched as text across the whole file, which also finds DWARF debug
    // sections that the two COFF fields would not show.
    EXPECT_FALSE (image.toString().contains (".debug_info"));
}
