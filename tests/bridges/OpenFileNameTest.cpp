// The open-file record: its defaults, how it crosses to the system dialog and back, and the
// dialog's absence off Windows.

#include "bridges/OpenFileName.h"

#include <gtest/gtest.h>

#include <string>

#include "bridges/OpenFileNameRecord.h"
#include "bridges/WindowDll.h"
#include "platform/os/Errors.h"

using clientcore::Text;

namespace {

// The explicit count keeps NULs that lie inside the text; building from the pointer alone would
// stop at the first one, and a list of NUL-separated parts would compare by its first part.
std::u16string Chars(const char16_t* text, size_t count) {
    return std::u16string(text, count);
}

// What the dialog does with a buffer: writes `text` and its terminator from the start.
void DialogWrites(char16_t* buffer, const std::u16string& text) {
    // copy() adds no terminator, so the next line writes it. The buffer needs room for text.size()
    // + 1 units, and `text` may hold NULs of its own.
    text.copy(buffer, text.size());
    buffer[text.size()] = u'\0';
}

TEST(OpenFileNameTest, StartsWithNullPointersZeroNumbersAndAbsentTexts) {
    const OpenFileName ofn;
    EXPECT_EQ(ofn.structSize, 0);
    for (void* pointer : {ofn.dlgOwner, ofn.instance, ofn.custData, ofn.hook, ofn.reservedPtr}) {
        EXPECT_EQ(pointer, nullptr);
    }
    for (const Text* text : {&ofn.filter, &ofn.customFilter, &ofn.file, &ofn.fileTitle,
                             &ofn.initialDir, &ofn.title, &ofn.defExt, &ofn.templateName}) {
        // Absent is not the same as empty: an absent text crosses as a null pointer, while an
        // empty one gets a buffer, as the tests below show.
        EXPECT_EQ(*text, std::nullopt);
    }
    for (int32_t number : {ofn.maxCustFilter, ofn.filterIndex, ofn.maxFile, ofn.maxFileTitle,
                           ofn.flags, ofn.reservedInt, ofn.flagsEx}) {
        EXPECT_EQ(number, 0);
    }
    EXPECT_EQ(ofn.fileOffset, 0);
    EXPECT_EQ(ofn.fileExtension, 0);
}

TEST(OpenFileNameTest, EveryFieldCrossesInOrderWithTextsAsUtf16) {
    // Just the addresses matter, the ints are never read. Five distinct addresses make two swapped
    // pointer fields show up as a mismatch.
    int anchors[5];
    OpenFileName ofn;
    ofn.structSize = OpenFileNameRecord::kNativeSize;
    ofn.dlgOwner = &anchors[0];
    ofn.instance = &anchors[1];
    // The length is given because the text holds NULs: 6 for "Images", 1 NUL, 11 for the patterns
    // and 1 NUL make 19. The native side is compared over 21 units, these 19 and two more NULs.
    ofn.filter = std::string("Images\0*.png;*.jpg\0", 19);
    ofn.filterIndex = 2;
    ofn.file = "start.png";
    ofn.maxFile = 260;
    // The literal is split because a hex escape takes in as many hex digits as follow it: unsplit,
    // the 'e' after \xA9 would become part of the escape.
    ofn.initialDir =
        "C:\\donn\xC3\xA9"
        "es";
    // Four UTF-8 bytes for one character outside the basic plane; in UTF-16 it must become a
    // surrogate pair, two units.
    ofn.title = "Choose \xF0\x9F\x98\x80";
    ofn.flags = 0x00081000;
    ofn.fileOffset = 3;
    ofn.fileExtension = 7;
    ofn.defExt = "png";
    ofn.custData = &anchors[2];
    ofn.hook = &anchors[3];
    ofn.reservedPtr = &anchors[4];
    ofn.reservedInt = 11;
    ofn.flagsEx = 1;

    OpenFileNameRecord record(ofn);
    // Bound by reference into the record, so the record has to outlive each use of `n` and of the
    // texts it points to.
    const OpenFileNameNative& n = record.Native();
    EXPECT_EQ(n.structSize, OpenFileNameRecord::kNativeSize);
    EXPECT_EQ(n.dlgOwner, &anchors[0]);
    EXPECT_EQ(n.instance, &anchors[1]);
    // The list's closing empty part follows the caller's last part.
    EXPECT_EQ(Chars(n.filter, 21), Chars(u"Images\0*.png;*.jpg\0\0", 21));
    EXPECT_EQ(n.customFilter, nullptr);
    EXPECT_EQ(n.filterIndex, 2);
    EXPECT_EQ(std::u16string(n.file), u"start.png");
    EXPECT_EQ(n.maxFile, 260);
    EXPECT_EQ(n.fileTitle, nullptr);
    EXPECT_EQ(std::u16string(n.initialDir), u"C:\\donn\u00E9es");
    EXPECT_EQ(std::u16string(n.title), u"Choose \U0001F600");
    EXPECT_EQ(n.flags, 0x00081000);
    EXPECT_EQ(n.fileOffset, 3);
    EXPECT_EQ(n.fileExtension, 7);
    EXPECT_EQ(std::u16string(n.defExt), u"png");
    EXPECT_EQ(n.custData, &anchors[2]);
    EXPECT_EQ(n.hook, &anchors[3]);
    EXPECT_EQ(n.templateName, nullptr);
    EXPECT_EQ(n.reservedPtr, &anchors[4]);
    EXPECT_EQ(n.reservedInt, 11);
    EXPECT_EQ(n.flagsEx, 1);
}

TEST(OpenFileNameTest, WrittenBuffersHoldAtLeastTheirDeclaredSize) {
    // The expected capacity is the larger of the declared size and the text's length plus its
    // terminator: "longer-than-room.txt" has 20 characters, so 21 wins over 4, and "ab" with -1
    // declared still gets 3.
    struct Case {
        const char* label;
        Text text;
        int32_t max;
        size_t capacity;
    };
    const Case cases[] = {
        {"empty text, room declared", std::string(), 260, 260},
        {"text shorter than room", std::string("a.txt"), 64, 64},
        {"text longer than room", std::string("longer-than-room.txt"), 4, 21},
        {"negative room", std::string("ab"), -1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OpenFileName ofn;
        // The same text and size go into the three buffers the dialog may write, so one expected
        // capacity serves for each of them.
        ofn.file = c.text;
        ofn.maxFile = c.max;
        ofn.fileTitle = c.text;
        ofn.maxFileTitle = c.max;
        ofn.customFilter = c.text;
        ofn.maxCustFilter = c.max;
        OpenFileNameRecord record(ofn);
        EXPECT_EQ(record.FileCapacity(), c.capacity);
        EXPECT_EQ(record.FileTitleCapacity(), c.capacity);
        EXPECT_EQ(record.CustomFilterCapacity(), c.capacity);
        // The dialog may fill the whole declared size; under AddressSanitizer a short buffer
        // fails here.
        if (c.max > 0) {
            // max - 1 characters plus the terminator fill exactly max units, for example three 'x'
            // and a NUL for 4. The guard above keeps -1 out, where max - 1 would turn into a huge
            // count.
            DialogWrites(record.Native().file, std::u16string(c.max - 1, u'x'));
        }
    }
}

TEST(OpenFileNameTest, WhatTheDialogWroteComesBack) {
    OpenFileName ofn;
    ofn.file = "C:\\a-much-longer-initial-name.txt";
    ofn.maxFile = 260;
    // Empty but present, so the record makes a buffer of the declared 64 units that the dialog can
    // write the title into.
    ofn.fileTitle = "";
    ofn.maxFileTitle = 64;
    ofn.title = "Open";
    OpenFileNameRecord record(ofn);
    OpenFileNameNative& n = record.Native();
    DialogWrites(n.file, u"C:\\\u00E9\\\U0001F600.txt");
    DialogWrites(n.fileTitle, u"\U0001F600.txt");
    n.fileOffset = 4;
    n.fileExtension = 7;
    n.filterIndex = 2;
    // The flags started at 0, so the 0x1 found after CopyBack can come only from the native
    // record.
    n.flags |= 0x1;
    record.CopyBack(ofn);
    // Up to the terminator: what is left of the longer initial name stays out.
    EXPECT_EQ(ofn.file, Text("C:\\\xC3\xA9\\\xF0\x9F\x98\x80.txt"));
    EXPECT_EQ(ofn.fileTitle, Text("\xF0\x9F\x98\x80.txt"));
    EXPECT_EQ(ofn.fileOffset, 4);
    EXPECT_EQ(ofn.fileExtension, 7);
    EXPECT_EQ(ofn.filterIndex, 2);
    EXPECT_EQ(ofn.flags, 0x1);
    // A text the dialog did not change keeps its value, and an absent one stays absent instead of
    // turning into an empty text.
    EXPECT_EQ(ofn.title, Text("Open"));
    EXPECT_EQ(ofn.customFilter, std::nullopt);
}

TEST(OpenFileNameTest, AMultipleSelectionComesBackWhole) {
    OpenFileName ofn;
    ofn.file = "";
    ofn.maxFile = 128;
    // With these two flags the buffer is read as NUL-separated parts, so the copy back has to run
    // on to an empty part instead of stopping at the first NUL.
    ofn.flags = OpenFileNameRecord::kAllowMultiSelect | OpenFileNameRecord::kExplorer;
    OpenFileNameRecord record(ofn);
    // 19 units: 6 for the folder, 5 for each name and a NUL after each of the three. DialogWrites
    // adds one more NUL, which forms the empty part that closes the list.
    const std::u16string written(u"C:\\dir\0a.txt\0b.txt\0", 19);
    DialogWrites(record.Native().file, written);
    record.CopyBack(ofn);
    // 18 bytes: the NULs between the parts stay, the closing ones are dropped.
    EXPECT_EQ(ofn.file, Text(std::string("C:\\dir\0a.txt\0b.txt", 18)));
}

TEST(OpenFileNameTest, OffWindowsTheDialogRaises) {
    OpenFileName ofn;
    ofn.file = "keep";
    // Both calls must raise before they touch the record; the check on `file` below would show a
    // partial change.
    EXPECT_THROW(WindowDll::GetOpenFileName(ofn), platform::InvalidOperationError);
    EXPECT_THROW(WindowDll::GetOpenFileName1(ofn), platform::InvalidOperationError);
    EXPECT_EQ(ofn.file, Text("keep"));
}

}  // namespace
