// Screenshot files. Every BMP, GIF and PNG written here is read back by real
// decoders (giflib's gif2rgb, ImageMagick's convert, libpng) and compared pixel
// for pixel with the renderer's buffer; the GIF code stream is also checked
// with the small decoder in GifDecoder.h.
#include "video/Screenshot.h"

#include "GifDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <png.h>
#include <sys/resource.h>
#include <unistd.h>

namespace tumo {
namespace {

namespace fs = std::filesystem;
using giftest::DecodedGif;
using giftest::decodeGif;

// A fresh directory per test, removed afterwards.
class ScratchDir {
public:
    // mkdtemp replaces the X characters inside the string itself. If it fails, root stays empty,
    // and the destructor then removes nothing.
    ScratchDir()
    {
        std::string pattern = (fs::temp_directory_path() / "tumo-video-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            root = pattern;
    }
    ~ScratchDir()
    {
        // The overload with an error code is used because an exception leaving a destructor would
        // end the program.
        std::error_code ignored;
        if (!root.empty())
            fs::remove_all(root, ignored);
    }
    // Two copies would both remove the same directory, the first while the other is still in use.
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string operator/(const std::string& name) const { return (root / name).string(); }
    const fs::path& path() const { return root; }
    // Directory order is unspecified, so the names are sorted to let tests compare whole lists.
    // Subdirectories are listed but not entered.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(root))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    fs::path root;
};

std::vector<uint8_t> readFile(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, which samePixels later reports as a
    // difference in size.
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

void writeFile(const std::string& path, const std::string& text)
{
    // An existing file is truncated first, and the temporary stream closes at the end of the
    // statement, so the text is on disk when the function returns.
    std::ofstream(path, std::ios::binary) << text;
}

std::string findTool(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t start = 0;
    // The comparison includes the end of the string so that an empty last entry is looked at too.
    // For "/bin:" the second round starts at 5, equal to the size, and tries the current
    // directory, which is what an empty PATH entry means.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string candidate
            = (dirs.substr(start, end - start).empty() ? std::string(".") : dirs.substr(start, end - start))
            + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

std::string quoted(const std::string& text)
{
    // Inside single quotes the shell treats no character as special, but a single quote cannot
    // appear there. Each one closes the string, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s'.
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a decoder, returning its RGB output (three bytes a pixel), or fails the
// test with the decoder's own message.
std::vector<uint8_t> runDecoder(const std::string& tool, const std::string& package,
    const std::string& arguments, const std::string& output)
{
    // Failures are recorded with ADD_FAILURE because the ASSERT macros cannot be used in a
    // function that returns a value. The empty result makes the caller's comparison fail as well.
    const std::string program = findTool(tool);
    if (program.empty()) {
        ADD_FAILURE() << tool << " is not on PATH: install the Debian package " << package
                      << " (scripts/install-deps.sh lists it)";
        return {};
    }
    // Error output is merged into standard output because popen gives only one stream to read. The
    // picture itself goes to the output file, so the messages do not mix with it.
    const std::string command = quoted(program) + " " + arguments + " 2>&1";
    std::string messages;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return {};
    }
    std::array<char, 256> chunk;
    // The pipe is read to its end before pclose. A decoder with many messages could otherwise
    // block on a full pipe or be stopped by a closed one.
    while (size_t got = std::fread(chunk.data(), 1, chunk.size(), pipe))
        messages.append(chunk.data(), got);
    // This is a wait status and not the plain exit code: a program that exits with 1 shows up as
    // 256.
    const int status = ::pclose(pipe);
    if (status != 0) {
        ADD_FAILURE() << command << " failed (" << status << "): " << messages;
        return {};
    }
    // Reached only after a successful run, so output left by an earlier decoder call in the same
    // directory is never taken for the new one.
    return readFile(output);
}

std::vector<uint8_t> gif2rgb(const ScratchDir& dir, const std::string& gif)
{
    const std::string out = dir / "gif2rgb.rgb";
    return runDecoder("gif2rgb", "giflib-tools", "-1 -o " + quoted(out) + " " + quoted(gif), out);
}

std::vector<uint8_t> convertToRgb(const ScratchDir& dir, const std::string& image)
{
    // The rgb: prefix forces raw samples whatever the file name says, and the depth of 8 makes
    // each sample one byte. The file name is reused by each call, which is harmless because the
    // bytes are returned before the next call.
    const std::string out = dir / "convert.rgb";
    return runDecoder("convert", "imagemagick", quoted(image) + " -depth 8 " + quoted("rgb:" + out), out);
}

// The PNG file decoded by libpng to 8-bit RGB; empty when libpng refuses it.
std::vector<uint8_t> pngToRgb(const std::string& path)
{
    // The structure must be zeroed and carry its version before libpng accepts it.
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
    // The format is set between the two read calls because PNG_IMAGE_SIZE depends on it. It also
    // makes libpng expand one-bit and palette files to three bytes a pixel.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows packed without gaps, the same layout expectedRgb builds.
    const bool read = png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr);
    png_image_free(&image);
    return read ? rgb : std::vector<uint8_t> {};
}

// What a decoder must show for the picture: black and white at depth 1, the
// grey of the value at depth 8.
std::vector<uint8_t> expectedRgb(const ScreenPicture& picture)
{
    // The levels come from the pixel values and not from picture.colours, so a wrong colour table
    // in the renderer or in a file also shows up as a difference.
    std::vector<uint8_t> rgb;
    const size_t stride = static_cast<size_t>(rowBytes(picture.width, picture.depth));
    for (size_t y = 0; y < static_cast<size_t>(picture.height); ++y) {
        for (size_t x = 0; x < static_cast<size_t>(picture.width); ++x) {
            // At depth 1 the leftmost pixel is the highest bit: pixel 10 is bit 5 of byte 1.
            uint8_t level;
            if (picture.depth == 1)
                level = (picture.pixels[y * stride + x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
            else
                level = picture.pixels[y * stride + x];
            rgb.insert(rgb.end(), { level, level, level });
        }
    }
    return rgb;
}

// Equal, or the first pixel that differs (gtest would print both whole pictures).
::testing::AssertionResult samePixels(
    const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual, int width)
{
    // Checked first because the loop indexes both vectors by the expected size. A refused or
    // missing file arrives here as 0 bytes.
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure()
            << "decoded " << actual.size() << " bytes, expected " << expected.size();
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] != actual[i]) {
            // Three bytes make a pixel, so byte 1,541 is channel 2 of pixel 513, which is (1, 1)
            // in a picture 512 wide.
            const size_t pixel = i / 3;
            return ::testing::AssertionFailure()
                << "pixel (" << pixel % static_cast<size_t>(width) << ", "
                << pixel / static_cast<size_t>(width) << ") channel " << i % 3 << " is " << int(actual[i])
                << ", expected " << int(expected[i]);
        }
    }
    return ::testing::AssertionSuccess();
}

std::array<ScreenColour, 256> greyRamp()
{
    std::array<ScreenColour, 256> table {};
    for (size_t i = 0; i < 256; ++i)
        table[i] = { static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0 };
    return table;
}

std::vector<uint8_t> greyRgb(const std::vector<uint8_t>& values)
{
    std::vector<uint8_t> rgb;
    for (uint8_t value : values)
        rgb.insert(rgb.end(), { value, value, value });
    return rgb;
}

enum class Kind { Text, Blurred, Noise };

// Test pictures drawn into a renderer's buffer as the machines do: rows top
// first, 0x00 and 0xFF at depth 8 (with greys once blurred).
void draw(Screen& screen, Kind kind, uint32_t seed)
{
    // The sequence of mt19937 is fixed by the C++ standard, and its values are used directly
    // instead of through a distribution, so a seed gives the same picture with each library.
    std::mt19937 random(seed);
    const ScreenRect source = screen.source();
    const size_t stride = static_cast<size_t>(rowBytes(source.width, screen.depth()));
    auto pixels = screen.buffer();
    // Clears as well as sets, so the result does not depend on what the buffer held. At depth 1, x
    // = 10 selects byte 1 and mask 0x20.
    auto set = [&](int x, int y, bool lit) {
        const size_t row = static_cast<size_t>(y) * stride;
        if (screen.depth() == 8) {
            pixels[row + static_cast<size_t>(x)] = lit ? 0xFF : 0x00;
        } else {
            const auto mask = static_cast<uint8_t>(0x80 >> (x % 8));
            uint8_t& byte = pixels[row + static_cast<size_t>(x / 8)];
            byte = static_cast<uint8_t>(lit ? byte | mask : byte & ~mask);
        }
    };
    if (kind == Kind::Noise && screen.depth() == 8) {
        // Fills only the visible picture. The rest of the buffer, which is larger, stays as it
        // was.
        for (size_t i = 0; i < stride * static_cast<size_t>(source.height); ++i)
            pixels[i] = static_cast<uint8_t>(random() >> 24);
        return;
    }
    // Character cells of 8 x 8 with a glyph in about half of them, the lower
    // part of the picture emptier than the upper, so any flip shows.
    for (int cellY = 0; cellY < source.height; cellY += 8) {
        for (int cellX = 0; cellX < source.width; cellX += 8) {
            // Noise puts a glyph in each cell and, because of the short circuit, draws no random
            // number for that choice.
            const bool glyph
                = kind == Kind::Noise || random() % 100 < (cellY < source.height / 2 ? 70u : 25u);
            // The second condition cuts off cells that overlap the lower edge, as in the picture
            // of 20 x 9. The inner loop does the same at the right edge.
            for (int y = cellY; y < cellY + 8 && y < source.height; ++y) {
                // Drawn for empty cells too, so each pixel row of a cell takes one number whether
                // or not it has a glyph.
                const uint32_t bits = random();
                for (int x = cellX; x < cellX + 8 && x < source.width; ++x)
                    set(x, y, glyph && (bits >> (x - cellX)) & 1);
            }
        }
    }
    if (kind != Kind::Blurred)
        return;
    // The composite blur: each byte moves half-way towards its new left neighbour.
    for (size_t y = 0; y < static_cast<size_t>(source.height); ++y) {
        // One byte is taken as one pixel from here on, so Blurred may be used at depth 8 only.
        int left = pixels[y * stride];
        for (size_t x = 1; x < static_cast<size_t>(source.width); ++x) {
            const int value = pixels[y * stride + x];
            // The division rounds towards zero. After a 255, two black pixels become 127 and 63,
            // while a white pixel after a 0 becomes 128.
            left = value + (left - value) * 50 / 100;
            pixels[y * stride + x] = static_cast<uint8_t>(left);
        }
    }
}

struct PictureCase {
    int depth;
    int width;
    int height;
    Kind kind;
};

std::string caseName(const PictureCase& c)
{
    // Indexed by the value of Kind, so the order must match the enumeration.
    static const char* const kinds[] = { "Text", "Blurred", "Noise" };
    // The result is also the test's name, which must be unique and made of letters, digits and
    // underscores, for example TextDepth1_512x384.
    return std::string(kinds[static_cast<int>(c.kind)]) + "Depth" + std::to_string(c.depth) + "_"
        + std::to_string(c.width) + "x" + std::to_string(c.height);
}

// GoogleTest finds this function through the namespace of PictureCase. Without it a failing case
// would be printed as raw bytes.
void PrintTo(const PictureCase& c, std::ostream* out)
{
    *out << caseName(c);
}

class ScreenshotDecoderTest : public ::testing::TestWithParam<PictureCase> { };

TEST_P(ScreenshotDecoderTest, RealDecodersShowTheBuffer)
{
    const PictureCase& c = GetParam();
    ScreenOffscreen screen(c.depth, c.width, c.height);
    // The seed depends on the case, so each failure can be repeated: 512 x 384 at depth 1 gives
    // 512 * 7 + 384 + 1 = 3,969.
    draw(screen, c.kind, static_cast<uint32_t>(c.width * 7 + c.height + c.depth));
    const ScreenPicture picture = screen.picture();
    const std::vector<uint8_t> expected = expectedRgb(picture);
    if (c.kind == Kind::Blurred) {
        // Guards the test itself: with only a few levels, a decoder could show the right picture
        // although most colour entries were wrong.
        ASSERT_GT(std::set<uint8_t>(expected.begin(), expected.end()).size(), 100u)
            << "the blur makes many greys";
    }

    ScratchDir dir;
    const std::string bmp = dir / "shot.bmp";
    const std::string gif = dir / "shot.gif";
    ASSERT_TRUE(screen.saveBmp(bmp));
    const std::string png = dir / "shot.png";
    ASSERT_TRUE(saveGif(screen, gif));
    ASSERT_TRUE(savePng(screen, png));
    EXPECT_TRUE(samePixels(expected, convertToRgb(dir, bmp), c.width)) << "convert, BMP";
    EXPECT_TRUE(samePixels(expected, convertToRgb(dir, gif), c.width)) << "convert, GIF";
    EXPECT_TRUE(samePixels(expected, gif2rgb(dir, gif), c.width)) << "gif2rgb";
    EXPECT_TRUE(samePixels(expected, convertToRgb(dir, png), c.width)) << "convert, PNG";
    EXPECT_TRUE(samePixels(expected, pngToRgb(png), c.width)) << "libpng";

    // The small decoder comes last because it checks what the others hide, such as codes behind
    // the last pixel and the number of table resets.
    const DecodedGif decoded = decodeGif(readFile(gif));
    ASSERT_EQ(decoded.error, "");
    EXPECT_FALSE(decoded.trailingCodes);
    if (c.kind == Kind::Noise && c.depth == 8) {
        EXPECT_GE(decoded.clears.size(), 3u) << "noise this large must run through several tables";
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, ScreenshotDecoderTest,
    ::testing::Values(PictureCase { 1, 512, 384, Kind::Text }, PictureCase { 1, 512, 256, Kind::Text },
        PictureCase { 1, 320, 200, Kind::Text }, PictureCase { 1, 512, 384, Kind::Noise },
        PictureCase { 8, 512, 384, Kind::Text }, PictureCase { 8, 512, 256, Kind::Text },
        PictureCase { 8, 320, 200, Kind::Text }, PictureCase { 8, 512, 384, Kind::Blurred },
        PictureCase { 8, 512, 256, Kind::Blurred }, PictureCase { 8, 320, 200, Kind::Blurred },
        PictureCase { 8, 512, 384, Kind::Noise }, PictureCase { 8, 512, 256, Kind::Noise },
        PictureCase { 8, 320, 200, Kind::Noise },
        // Widths whose rows need padding in a bitmap file.
        PictureCase { 8, 100, 30, Kind::Blurred }, PictureCase { 1, 20, 9, Kind::Text }),
    [](const ::testing::TestParamInfo<PictureCase>& param) { return caseName(param.param); });

uint32_t le32(const std::vector<uint8_t>& bytes, size_t at)
{
    // The bytes are promoted to int, where shifting a value of 128 or more by 24 would reach the
    // sign bit, so the top byte is made unsigned first. Callers must make sure that at + 3 is
    // inside the vector.
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

uint32_t le16(const std::vector<uint8_t>& bytes, size_t at)
{
    return bytes[at] | bytes[at + 1] << 8;
}

TEST(ScreenshotTest, BmpLayout)
{
    struct Case {
        int depth;
        int width;
        int height;
        size_t fileSize;
    };
    // File sizes are 54 header bytes, four bytes a colour and the rows: 54 + 8 + 24,576 = 24,638
    // for the first case and 54 + 1,024 + 196,608 = 197,686 for the second.
    const Case cases[] = { { 1, 512, 384, 24'638 }, { 8, 512, 384, 197'686 }, { 1, 320, 200, 8'062 },
        { 8, 512, 256, 132'150 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.depth << " bits, " << c.width << " x " << c.height);
        ScreenOffscreen screen(c.depth, c.width, c.height);
        // Every row filled with its own number: the file must start with the last.
        const size_t stride = static_cast<size_t>(rowBytes(c.width, c.depth));
        for (size_t y = 0; y < static_cast<size_t>(c.height); ++y)
            std::fill_n(screen.buffer().begin() + static_cast<std::ptrdiff_t>(y * stride), stride,
                static_cast<uint8_t>(y * 3 + 1));
        const std::vector<uint8_t> file = encodeBmp(screen.picture());
        ASSERT_EQ(file.size(), c.fileSize);
        const size_t colours = size_t { 1 } << c.depth;
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        EXPECT_EQ(le32(file, 2), c.fileSize);
        EXPECT_EQ(le32(file, 6), 0u);
        // Pixel data starts behind the colour table, at byte 62 for depth 1 and at 1,078 for depth
        // 8.
        EXPECT_EQ(le32(file, 10), 54 + 4 * colours);
        EXPECT_EQ(le32(file, 14), 40u);
        EXPECT_EQ(le32(file, 18), static_cast<uint32_t>(c.width));
        EXPECT_EQ(le32(file, 22), static_cast<uint32_t>(c.height)) << "positive: rows bottom first";
        EXPECT_EQ(le16(file, 26), 1u);
        EXPECT_EQ(le16(file, 28), static_cast<uint32_t>(c.depth));
        for (size_t at = 30; at < 54; ++at)
            EXPECT_EQ(file[at], 0) << "header byte " << at;
        for (size_t i = 0; i < colours; ++i) {
            // The two colours of depth 1 are 0 and 255, while depth 8 uses the index as the grey
            // level.
            const uint8_t level = c.depth == 1 ? static_cast<uint8_t>(i * 255) : static_cast<uint8_t>(i);
            const std::array<uint8_t, 4> entry { level, level, level, 0 };
            ASSERT_TRUE(std::equal(
                entry.begin(), entry.end(), file.begin() + static_cast<std::ptrdiff_t>(54 + 4 * i)))
                << "colour " << i;
        }
        const size_t data = 54 + 4 * colours;
        for (size_t row = 0; row < static_cast<size_t>(c.height); ++row) {
            // The first row in the file is the last of the picture. With 384 rows it holds 383 * 3
            // + 1 = 1,150, which is 126 in a byte.
            const auto expected = static_cast<uint8_t>((static_cast<size_t>(c.height) - 1 - row) * 3 + 1);
            ASSERT_EQ(file[data + row * stride], expected) << "file row " << row;
            // Checking both ends of a row catches a shift by a few bytes. The rows can be found
            // with the plain stride because 64, 40 and 512 bytes are all multiples of four and
            // need no padding.
            ASSERT_EQ(file[data + row * stride + stride - 1], expected) << "file row " << row;
        }
    }
}

TEST(ScreenshotTest, BmpTakesTheSourceRectangle)
{
    ScreenOffscreen screen(8, 512, 384);
    screen.setSource(512, 256, 0, 0);
    // The file follows the source rectangle of 256 rows, although the renderer was built for 384.
    EXPECT_EQ(encodeBmp(screen.picture()).size(), 54u + 1024 + 512 * 256);
    // The buffer holds four pictures of 384 rows, which makes 1,536, so this asks for just one row
    // too many.
    screen.setSource(512, 1537, 0, 0);
    EXPECT_TRUE(encodeBmp(screen.picture()).empty()) << "more rows than the buffer holds";
    EXPECT_TRUE(encodeGif(screen.picture()).empty());
    ScratchDir dir;
    EXPECT_FALSE(screen.saveBmp(dir / "big.bmp"));
    EXPECT_FALSE(saveGif(screen, dir / "big.gif"));
    // An encoder that refuses the picture must leave nothing in the directory, not even a
    // temporary file.
    EXPECT_TRUE(dir.entries().empty());
}

TEST(ScreenshotTest, UnusablePicturesGiveNoFile)
{
    const std::vector<uint8_t> pixels(100'000, 0);
    const std::array<ScreenColour, 256> colours {};
    // Each entry breaks one rule. 400 x 251 needs 100,400 of the 100,000 bytes present, 65,536 x 1
    // has enough pixels and fails on its width alone, and the last two have one colour fewer than
    // their depth can address.
    const ScreenPicture pictures[] = {
        { 4, 64, 64, pixels, colours },
        { 8, 0, 64, pixels, colours },
        { 8, 64, -1, pixels, colours },
        { 8, 65'536, 1, pixels, colours },
        { 8, 400, 251, pixels, colours },
        { 8, 64, 64, pixels, std::span(colours).first(255) },
        { 1, 64, 64, pixels, std::span(colours).first(1) },
    };
    for (const ScreenPicture& picture : pictures) {
        SCOPED_TRACE(::testing::Message() << picture.depth << " bits, " << picture.width << " x "
                                          << picture.height << ", " << picture.colours.size() << " colours");
        EXPECT_TRUE(encodeBmp(picture).empty());
        EXPECT_TRUE(encodeGif(picture).empty());
        EXPECT_TRUE(encodePng(picture).empty());
    }
    ScratchDir dir;
    // An empty vector is how the encoders report failure, so writing one must fail instead of
    // creating an empty file.
    EXPECT_FALSE(writeScreenshot({}, dir / "empty.bmp"));
    EXPECT_TRUE(dir.entries().empty());
}

TEST(ScreenshotTest, GifLayout)
{
    for (int depth : { 1, 8 }) {
        SCOPED_TRACE(::testing::Message() << depth << " bits");
        ScreenOffscreen screen(depth, 320, 200);
        draw(screen, Kind::Text, 5);
        const std::vector<uint8_t> file = encodeGif(screen.picture());
        // 13 header bytes, 768 for the colours, 10 for the image descriptor and the minimum code
        // size make 792, so the fixed offsets below are inside the file.
        ASSERT_GT(file.size(), 792u);
        EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "GIF87a");
        EXPECT_EQ(le16(file, 6), 320u);
        EXPECT_EQ(le16(file, 8), 200u);
        EXPECT_EQ(file[10], 0xF7);
        EXPECT_EQ(file[11], 0);
        EXPECT_EQ(file[12], 0);
        for (size_t i = 0; i < 256; ++i) {
            // The table has 256 entries even at depth 1. Lit bits are coded as 255 there, so only
            // that entry is white and the ones between stay black.
            const uint8_t level = depth == 8 ? static_cast<uint8_t>(i) : (i == 255 ? 255 : 0);
            for (size_t channel = 0; channel < 3; ++channel)
                ASSERT_EQ(file[13 + 3 * i + channel], level) << "colour " << i;
        }
        EXPECT_EQ(file[781], ',');
        // Reads two 16-bit fields at once, the left and the top position of the image.
        EXPECT_EQ(le32(file, 782), 0u);
        EXPECT_EQ(le16(file, 786), 320u);
        EXPECT_EQ(le16(file, 788), 200u);
        EXPECT_EQ(file[790], 0);
        EXPECT_EQ(file[791], 8) << "minimum code size";
        // A sub-block of length zero ends the image data and must stand directly before the final
        // semicolon.
        EXPECT_EQ(file[file.size() - 2], 0);
        EXPECT_EQ(file[file.size() - 1], ';');

        const DecodedGif gif = decodeGif(file);
        ASSERT_EQ(gif.error, "");
        const std::vector<uint8_t> rgb = expectedRgb(screen.picture());
        // The decoder returns colour indices, not colours. Comparing them with one channel works
        // because index and grey level are equal at depth 8, and both are 0 or 255 at depth 1.
        for (size_t i = 0; i < gif.pixels.size(); ++i)
            ASSERT_EQ(gif.pixels[i], rgb[3 * i]) << "pixel " << i << ": 0xFF for a lit bit at depth 1";
    }
}

TEST(ScreenshotTest, AllBlackPictureCodesLongerAndLongerRuns)
{
    for (int depth : { 1, 8 }) {
        SCOPED_TRACE(::testing::Message() << depth << " bits");
        // Nothing is drawn, so this relies on a new renderer having a buffer of zeros.
        ScreenOffscreen screen(depth, 512, 384);
        const DecodedGif gif = decodeGif(encodeGif(screen.picture()));
        ASSERT_EQ(gif.error, "");
        // Keeps the fixed indices used below, up to 96, inside the vector.
        ASSERT_GT(gif.codes.size(), 100u);
        EXPECT_EQ(gif.codes[0], 256);
        EXPECT_EQ(gif.codes[1], 0);
        // Code 258 + j stands for j + 2 zeros, up to the longest string the
        // coder extends (96 zeros, code 352); from there on that code repeats.
        for (int j = 0; j <= 94; ++j) {
            ASSERT_EQ(gif.codes[static_cast<size_t>(2 + j)], 258 + j);
            ASSERT_EQ(gif.lengths[static_cast<size_t>(2 + j)], static_cast<size_t>(j + 2));
        }
        // Stops before the last two codes. The first 96 data codes cover 1 + 2 + ... + 96 = 4,656
        // pixels and 1,999 full runs follow, which leaves 48 of the 196,608 pixels for a shorter
        // last code before the end code.
        for (size_t i = 97; i + 2 < gif.codes.size(); ++i)
            ASSERT_EQ(gif.codes[i], 352) << "code " << i;
        EXPECT_EQ(gif.codes.back(), 257);
        // About 2,100 codes do not reach the limit of 4,093, so only the opening clear is
        // expected.
        EXPECT_TRUE(gif.clears.empty());
    }
}

TEST(ScreenshotTest, SubBlocksAre251Or252Bytes)
{
    ScreenOffscreen screen(8, 512, 384);
    draw(screen, Kind::Noise, 11);
    const DecodedGif gif = decodeGif(encodeGif(screen.picture()));
    ASSERT_EQ(gif.error, "");
    ASSERT_GT(gif.subBlocks.size(), 100u);
    // The last block is left out because it holds whatever remains. Comparing sets also demands
    // that both sizes really occur.
    std::set<size_t> sizes(gif.subBlocks.begin(), gif.subBlocks.end() - 1);
    EXPECT_EQ(sizes, (std::set<size_t> { 251, 252 }));
    EXPECT_GE(gif.subBlocks.back(), 1u);
    EXPECT_LE(gif.subBlocks.back(), 252u);
}

// Replays the coder's bookkeeping from the decoded stream and checks that every
// clear code comes exactly where a limit is first passed: more than 4,093 codes,
// more than 3,335 stored strings, or a string store beyond 15,379 bytes. The
// code after the one that passes the limit is its last pixel alone, then the
// clear. A code stores its string plus the next pixel unless that string is
// already known (only possible at the longest length, 97).
size_t checkClearPoints(const DecodedGif& gif)
{
    // Counts the confirmed clear codes without the opening one, so callers can compare it with
    // gif.clears.
    size_t checked = 0;
    size_t pixel = 0;
    size_t i = 1; // after the opening clear
    while (gif.codes[i] != 257) {
        // These counters start again after each clear, while pixel keeps running through the whole
        // picture.
        int issued = 0;
        int stored = 0;
        int offset = 1;
        std::set<std::pair<int, uint8_t>> known;
        bool limitPassed = false;
        for (;;) {
            const int code = gif.codes[i];
            if (code == 256 || code == 257) {
                // Fails in both directions: for a clear code that comes too early and for a stream
                // that ends although a clear is due.
                EXPECT_EQ(code == 256, limitPassed)
                    << "code " << i << (limitPassed ? " should" : " should not") << " be a clear code";
                if (code == 256) {
                    ++checked;
                    ++i;
                }
                break;
            }
            const size_t length = gif.lengths[i];
            pixel += length;
            // The flag stays set through this step, so the next round expects the clear code and
            // does no bookkeeping for the single pixel.
            if (limitPassed) {
                EXPECT_EQ(length, 1u) << "code " << i << " after the limit is the last pixel alone";
                EXPECT_EQ(gif.codes[i + 1], 256) << "code " << i + 1 << " should be the clear code";
                ++i;
                continue;
            }
            // The last code before the end code has no next pixel, so it stores nothing and cannot
            // pass a limit.
            if (gif.codes[i + 1] != 257) {
                ++issued;
                // Needed before the read below, because a faulty stream may decode to fewer pixels
                // than its codes claim.
                if (pixel >= gif.pixels.size()) {
                    ADD_FAILURE() << "codes beyond the picture";
                    return checked;
                }
                const uint8_t next = gif.pixels[pixel];
                if (known.insert({ code, next }).second) {
                    ++stored;
                    // An entry takes the old string, the next pixel and three bytes more. A single
                    // pixel and its successor cost 1 + 1 + 3 = 5 bytes, so 3,335 such strings
                    // would need 16,675 and the store is full long before that.
                    offset += static_cast<int>(length) + 1 + 3;
                }
                limitPassed = 257 + issued > 4093 || stored > 3335 || offset > 15379;
            }
            ++i;
        }
        // Once the replay has lost step with the stream each later code would fail too, so it
        // stops after the first table with an error.
        if (::testing::Test::HasFailure())
            return checked;
    }
    return checked;
}

TEST(ScreenshotTest, ClearCodesComeWhenTheTablesAreFull)
{
    // Noise fills the string store first (five-byte entries, a clear after
    // about 3,070 strings; the limit of 3,335 strings can never be reached
    // before the store is full). A long black picture runs out of codes first.
    ScreenOffscreen noise(8, 512, 384);
    draw(noise, Kind::Noise, 3);
    const DecodedGif noisy = decodeGif(encodeGif(noise.picture()));
    ASSERT_EQ(noisy.error, "");
    EXPECT_EQ(checkClearPoints(noisy), noisy.clears.size());
    EXPECT_GT(noisy.clears.size(), 10u);
    // Roughly 3,070 strings on top of the 258 reserved codes give a table of about 3,330 entries,
    // well below the 4,095 at which the codes run out.
    for (const auto& clear : noisy.clears)
        EXPECT_LT(clear.tableSize, 3400);

    // Twice 512 x 384 would not be enough for a second clear, but this size needs one: 3,837 codes
    // cover 363,792 of the 524,288 pixels, and the rest fits into the next table.
    ScreenOffscreen black(8, 1024, 512);
    const DecodedGif dark = decodeGif(encodeGif(black.picture()));
    ASSERT_EQ(dark.error, "");
    ASSERT_EQ(checkClearPoints(dark), 1u);
    EXPECT_EQ(dark.clears[0].tableSize, 4095) << "the clear follows code 4,094";
    EXPECT_EQ(dark.clears[0].codeSize, 12);

    ScratchDir dir;
    ASSERT_TRUE(saveGif(black, dir / "black.gif"));
    const std::vector<uint8_t> expected(1024 * 512 * 3, 0);
    EXPECT_TRUE(samePixels(expected, gif2rgb(dir, dir / "black.gif"), 1024));
    EXPECT_TRUE(samePixels(expected, convertToRgb(dir, dir / "black.gif"), 1024));
}

// A picture whose string store fills exactly when the decoder's next free code
// reaches 1,024 or 2,048 at the clear code: three runs that build long strings,
// a stretch of one colour that only issues codes, then noise.
std::vector<uint8_t> storeFillingPicture(int stretch, int width)
{
    // The seed is fixed, so pictures with different stretches receive the same noise from its
    // beginning.
    std::mt19937 random(7);
    std::vector<uint8_t> pixels;
    // Strings of 2 to 97 pixels cost 5,040 bytes for each colour, about 15,120 of the 15,379 for
    // all three. A few dozen noise strings then fill the store.
    for (uint8_t colour : { 10, 20, 30 })
        pixels.insert(pixels.end(), 4851, colour);
    // Runs of 96 are already known at this point, so each costs a code but no store space. The
    // stretch must not be negative, since the conversion to size_t would turn it into a huge
    // length.
    pixels.insert(pixels.end(), static_cast<size_t>(96 * stretch), 10);
    // Continues until the last row is complete and at least 5,447 noise pixels follow the runs,
    // enough to pass the limit.
    while (pixels.size() % static_cast<size_t>(width) != 0
        || pixels.size() < 20'000 + static_cast<size_t>(96 * stretch))
        pixels.push_back(static_cast<uint8_t>(random() >> 24));
    return pixels;
}

TEST(ScreenshotTest, ClearCodeWhereTheDecoderWidensItsCodes)
{
    const int width = 512;
    const std::array<ScreenColour, 256> grey = greyRamp();
    auto encode = [&](const std::vector<uint8_t>& pixels) {
        // The height is the number of pixels divided by the width, so callers must pass complete
        // rows or the rest is lost.
        return encodeGif({ 8, width, static_cast<int>(pixels.size()) / width, pixels, grey });
    };
    // Each 96 pixels more of the one colour issue one code more before the
    // store fills, and change nothing else.
    const int base = 20;
    const DecodedGif probe = decodeGif(encode(storeFillingPicture(base, width)));
    ASSERT_EQ(probe.error, "");
    ASSERT_FALSE(probe.clears.empty());
    for (int target : { 1024, 2048 }) {
        SCOPED_TRACE(::testing::Message() << "clear at table size " << target);
        // One more unit of stretch raises the table size at the clear by one, so the distance
        // between the target and the probe's size is simply added.
        const std::vector<uint8_t> pixels
            = storeFillingPicture(base + target - probe.clears[0].tableSize, width);
        const std::vector<uint8_t> file = encode(pixels);
        const DecodedGif gif = decodeGif(file);
        ASSERT_EQ(gif.error, "");
        ASSERT_EQ(gif.clears[0].tableSize, target) << "the picture must put the clear on the boundary";
        // A table of 1,024 entries has used up the 10-bit codes 0 to 1,023, so the clear code
        // itself must already be written with 11 bits. At 2,048 it takes 12.
        EXPECT_EQ(gif.clears[0].codeSize, target == 1024 ? 11 : 12) << "read at the widened size";
        EXPECT_EQ(checkClearPoints(gif), gif.clears.size());
        EXPECT_EQ(gif.pixels, pixels);

        ScratchDir dir;
        ASSERT_TRUE(writeScreenshot(file, dir / "boundary.gif"));
        const std::vector<uint8_t> expected = greyRgb(pixels);
        EXPECT_TRUE(samePixels(expected, gif2rgb(dir, dir / "boundary.gif"), width));
        EXPECT_TRUE(samePixels(expected, convertToRgb(dir, dir / "boundary.gif"), width));
    }
}

TEST(ScreenshotTest, EndCodeWhereTheDecoderWidensItsCodes)
{
    // A store-filling picture up to its first clear code, then black: after the
    // clear the first 96 codes stand for runs of 1 to 96 pixels, every later one
    // for 96. The black is as long as makes the last code create the decoder's
    // table entry 511, 1,023 or 2,047, so the end code comes one bit wider. The
    // first part ends where an end code one bit narrower would finish on a byte
    // boundary: a decoder reading the wider code would run out of data there.
    const std::array<ScreenColour, 256> grey = greyRamp();
    auto encode = [&](const std::vector<uint8_t>& pixels) {
        return encodeGif({ 8, 64, static_cast<int>(pixels.size()) / 64, pixels, grey });
    };
    const int base = 20;
    const DecodedGif probe = decodeGif(encode(storeFillingPicture(base, 64)));
    ASSERT_EQ(probe.error, "");
    ASSERT_FALSE(probe.clears.empty());
    for (const auto& [tableSize, codeSize] :
        { std::pair { 512, 10 }, std::pair { 1024, 11 }, std::pair { 2048, 12 } }) {
        SCOPED_TRACE(::testing::Message() << "table size " << tableSize);
        // For a table of 512 this is 4,656 + 158 * 96 = 19,824 pixels in 254 codes. One code more
        // follows for the pixels added below, and it creates entry 511, because the first code
        // after a clear creates none.
        const size_t runs = 4656 + static_cast<size_t>(tableSize - 258 - 96) * 96;
        bool exercised = false;
        // Clears at 11-bit codes: one code more moves the end by three bits.
        for (int shift = 0; shift < 8 && !exercised; ++shift) {
            std::vector<uint8_t> pixels
                = storeFillingPicture(base + 1100 + shift - probe.clears[0].tableSize, 64);
            const DecodedGif first = decodeGif(encode(pixels));
            ASSERT_EQ(first.error, "");
            ASSERT_EQ(first.clears[0].codeSize, 11);
            // Then 1 to 64 pixels for the last code, filling the last row of 64.
            pixels.resize(first.clears[0].pixel + runs);
            // Adds 64 minus the remainder: a size ending at 63 gets one pixel and a complete row
            // gets another 64. At least one is always added, so the last code exists.
            pixels.resize(pixels.size() + 1 + (63 - pixels.size() % 64) % 64, 0);
            // Overwrites the noise left behind the clear. Pixels before it stay the same, so the
            // clear remains where the first encoding put it.
            std::fill(pixels.begin() + static_cast<std::ptrdiff_t>(first.clears[0].pixel), pixels.end(), 0);

            const DecodedGif gif = decodeGif(encode(pixels));
            ASSERT_EQ(gif.error, "");
            ASSERT_EQ(gif.clears.size(), 1u);
            EXPECT_EQ(gif.endCodeSize, codeSize);
            // For a table of 512 this is 257: the clear, 255 data codes and the end code.
            EXPECT_EQ(gif.codes.size() - gif.clears[0].code, static_cast<size_t>(tableSize - 258 + 3))
                << "clear, the codes, the end code";
            EXPECT_EQ(gif.pixels, pixels);
            // endBit is where the end code starts. Adding one bit less than its real size gives
            // the place where a narrower code would have stopped.
            exercised = (gif.endBit + static_cast<size_t>(codeSize) - 1) % 8 == 0;
        }
        // Without this check the loop could finish with no try at the critical position, and the
        // test would pass without testing it.
        EXPECT_TRUE(exercised) << "no first part put the end code where its width matters";
    }
}

TEST(ScreenshotTest, ClearOnTheLastPixelEndsTheStream)
{
    const std::array<ScreenColour, 256> grey = greyRamp();
    std::vector<uint8_t> noise(20'000);
    std::mt19937 random(3);
    for (uint8_t& value : noise)
        value = static_cast<uint8_t>(random() >> 24);
    const DecodedGif probe = decodeGif(encodeGif({ 8, 20'000, 1, noise, grey }));
    ASSERT_EQ(probe.error, "");
    ASSERT_FALSE(probe.clears.empty());

    // The picture ends with the pixel that filled the store.
    noise.resize(probe.clears[0].pixel);
    const std::vector<uint8_t> file = encodeGif({ 8, static_cast<int>(noise.size()), 1, noise, grey });
    const DecodedGif gif = decodeGif(file);
    ASSERT_EQ(gif.error, "");
    ASSERT_EQ(gif.clears.size(), 1u);
    // The stream has to end with clear and end code side by side, with no data code between them.
    EXPECT_EQ(gif.codes[gif.codes.size() - 2], 256) << "nothing is pending after the clear";
    EXPECT_FALSE(gif.trailingCodes);
    EXPECT_EQ(gif.pixels, noise);

    ScratchDir dir;
    ASSERT_TRUE(writeScreenshot(file, dir / "last.gif"));
    const std::vector<uint8_t> expected = greyRgb(noise);
    EXPECT_TRUE(samePixels(expected, gif2rgb(dir, dir / "last.gif"), static_cast<int>(noise.size())));
    EXPECT_TRUE(samePixels(expected, convertToRgb(dir, dir / "last.gif"), static_cast<int>(noise.size())));
}

TEST(ScreenshotTest, SavingReplacesTheTargetOnlyWhenComplete)
{
    ScratchDir dir;
    ScreenOffscreen screen(8, 512, 384);
    draw(screen, Kind::Blurred, 1);
    const std::vector<uint8_t> bmp = encodeBmp(screen.picture());
    const std::string target = dir / "shot.bmp";

    // Longer than the bitmap of 197,686 bytes, so writing over it in place would leave a tail of x
    // characters.
    writeFile(target, std::string(300'000, 'x'));
    ASSERT_TRUE(screen.saveBmp(target));
    EXPECT_EQ(readFile(target), bmp) << "an existing file is replaced whole";
    EXPECT_EQ(dir.entries(), std::vector<std::string> { "shot.bmp" });

    // Through a link the file it names is replaced; the link stays.
    writeFile(dir / "real.bmp", "old");
    // The link is relative, so its target has to be looked up from the link's directory and not
    // from the working directory.
    fs::create_symlink("real.bmp", dir / "link.bmp");
    ASSERT_TRUE(screen.saveBmp(dir / "link.bmp"));
    EXPECT_TRUE(fs::is_symlink(dir / "link.bmp"));
    EXPECT_EQ(readFile(dir / "real.bmp"), bmp);
    fs::remove(dir / "link.bmp");
    fs::remove(dir / "real.bmp");

    // Missing parent directories are not created.
    EXPECT_FALSE(screen.saveBmp(dir / "missing/shot.bmp")) << "a file that cannot be created";
    EXPECT_FALSE(saveGif(screen, dir / "missing/shot.gif"));
    fs::create_directory(dir / "folder.gif");
    EXPECT_FALSE(saveGif(screen, dir / "folder.gif")) << "a directory is not replaced";
    EXPECT_TRUE(fs::is_directory(dir / "folder.gif"));
    // A path ending in a slash has no file name to write to.
    EXPECT_FALSE(screen.saveBmp(dir.path().string() + "/"));
    // None of the failed calls may leave a temporary file beside the targets.
    EXPECT_EQ(dir.entries(), (std::vector<std::string> { "folder.gif", "shot.bmp" }));
}

TEST(ScreenshotTest, WriteErrorLeavesTheOldFileAlone)
{
    ScratchDir dir;
    ScreenOffscreen screen(8, 512, 384);
    const std::string target = dir / "shot.bmp";
    writeFile(target, "the previous screenshot");

    // Files may not grow beyond 16 KiB: the bitmap is created, then a write fails.
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 16384;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool bmpSaved = screen.saveBmp(target).ok();
    const bool gifSaved = saveGif(screen, dir / "shot.gif").ok();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(bmpSaved);
    EXPECT_TRUE(gifSaved) << "an all-black GIF is small enough";
    const std::vector<uint8_t> old = readFile(target);
    EXPECT_EQ(std::string(old.begin(), old.end()), "the previous screenshot");
    EXPECT_EQ(dir.entries(), (std::vector<std::string> { "shot.bmp", "shot.gif" }))
        << "no temporary file left";
}

TEST(ScreenshotTest, SaveAsChoosesTheFormatByExtension)
{
    ScratchDir dir;
    ScreenOffscreen screen(1, 512, 384);
    // The part after the last dot decides, in either case, and BMP is the default. The
    // expectations differ for longer extensions: gifx still counts as GIF, while pngx falls back
    // to BMP.
    const std::pair<const char*, const char*> cases[] = {
        { "a.GIF", "GIF87a" },
        { "b.gif", "GIF87a" },
        { "c.Gif", "GIF87a" },
        { "d.bmp", "BM" },
        { "e", "BM" },
        { "f.gif.bmp", "BM" },
        { "g.gi", "BM" },
        { "h.gifx", "GIF87a" },
        { "i.png", "\x89PNG\r\n\x1A\n" },
        { "j.PNG", "\x89PNG\r\n\x1A\n" },
        { "k.png.bmp", "BM" },
        { "l.pngx", "BM" },
    };
    for (const auto& [name, magic] : cases) {
        ASSERT_TRUE(saveScreenshot(screen, dir / name)) << name;
        const std::vector<uint8_t> file = readFile(dir / name);
        // Only as many bytes as the signature has are compared: two for BMP, six for GIF and eight
        // for PNG.
        EXPECT_EQ(
            std::string(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(std::string(magic).size())),
            magic)
            << name;
    }
}

TEST(ScreenshotTest, NumberedNames)
{
    // Four digits are a minimum and not a limit, so 10,000 simply makes the name one character
    // longer.
    EXPECT_EQ(numberedName("Tumo!", 0, "bmp"), "Tumo!0000.bmp");
    EXPECT_EQ(numberedName("Tumo!", 42, "gif"), "Tumo!0042.gif");
    EXPECT_EQ(numberedName("Tumo!", 9999, "bmp"), "Tumo!9999.bmp");
    EXPECT_EQ(numberedName("Tumo!", 10000, "bmp"), "Tumo!10000.bmp");

    ScratchDir dir;
    const std::string base = dir / "Tumo!";
    EXPECT_EQ(firstFreeName(base, "bmp"), base + "0000.bmp");
    writeFile(base + "0000.bmp", "");
    writeFile(base + "0001.bmp", "");
    EXPECT_EQ(firstFreeName(base, "bmp"), base + "0002.bmp");
    EXPECT_EQ(firstFreeName(base, "gif"), base + "0000.gif") << "GIF files are numbered on their own";
    // Anything under the name counts, whether or not it can be read.
    fs::create_symlink(dir / "nowhere", base + "0002.bmp");
    fs::create_directory(base + "0003.bmp");
    writeFile(base + "0004.bmp", "");
    fs::permissions(base + "0004.bmp", fs::perms::none);
    // Numbers 2, 3 and 4 are taken by a dangling link, a directory and a file without permissions,
    // so 5 is the first one free.
    EXPECT_EQ(firstFreeName(base, "bmp"), base + "0005.bmp");
    // A missing directory is no error here: nothing exists under the name, so it counts as free,
    // and only saving would fail.
    EXPECT_EQ(firstFreeName(dir / "no-such-dir/x/Tumo!", "bmp"), dir / "no-such-dir/x/Tumo!0000.bmp");
    writeFile(dir / "plain", "");
    // Here a plain file stands where a directory is needed. The lookup fails in a different way
    // from a missing name, and the empty result keeps the search from going on through the
    // numbers.
    EXPECT_EQ(firstFreeName(dir / "plain/Tumo!", "bmp"), "") << "a name that cannot exist";
}

} // namespace
} // namespace tumo
