// The image readers, through the texture that loads them: TGA raw and run-length, BMP,
// and PNG of every colour type, compared pixel by pixel with what GL received.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

#include "texture_fixture.h"

using rendertest::Bytes;
using rendertest::RGBA;

namespace {

Bytes le16(int v) { return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)}; }
Bytes le32(int v) {
    return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v >> 16),
            static_cast<unsigned char>(v >> 24)};
}
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The pixel as the file stores it: B,G,R and, for 32 bits, A.
Bytes bgr(const RGBA& p, int bits) {
    return bits == 32 ? Bytes{p.b, p.g, p.r, p.a} : Bytes{p.b, p.g, p.r};
}

const unsigned char TYPE_RAW = 2, TYPE_RUN_LENGTH = 10;

const unsigned char TOP_FIRST = 0x20; // the image descriptor's origin bit

Bytes tgaHeader(int type, int width, int height, int bits, int idLength = 0, unsigned char descriptor = 0) {
    return Bytes{static_cast<unsigned char>(idLength), 0, static_cast<unsigned char>(type), 0, 0, 0, 0, 0, 0, 0, 0, 0} +
           le16(width) + le16(height) + Bytes{static_cast<unsigned char>(bits), descriptor};
}

// A 24-bit BMP with rows padded to four bytes; a negative height stores the rows top-down.
Bytes bmp(int width, int height, const std::vector<RGBA>& rowsInFileOrder, int bits = 24, int planes = 1) {
    const int stride = (width * 3 + 3) & ~3;
    Bytes pixels;
    for (int row = 0; row < std::abs(height); ++row) {
        for (int x = 0; x < width; ++x) pixels = pixels + bgr(rowsInFileOrder[row * width + x], 24);
        pixels.resize(pixels.size() + stride - width * 3, 0xEE);
    }
    return Bytes{'B', 'M'} + le32(54 + static_cast<int>(pixels.size())) + le32(0) + le32(54) + le32(40) + le32(width) +
           le32(height) + le16(planes) + le16(bits) + le32(0) + le32(static_cast<int>(pixels.size())) + le32(2835) +
           le32(2835) + le32(0) + le32(0) + pixels;
}

const RGBA RED{255, 0, 0, 255}, GREEN{0, 255, 0, 255}, BLUE{0, 0, 255, 255}, WHITE{255, 255, 255, 255};
const RGBA CLEAR_PINK{250, 10, 120, 40}, GREY{90, 90, 90, 255};

class ImageTest : public rendertest::TextureTest {
protected:
    // Loads file and expects GL to hold these pixels (bottom row first) in this internal format.
    void expectUploaded(const std::string& file, int width, int height, GLint format, const std::vector<RGBA>& expected) {
        qen::Texture* t = fileTexture(file);
        const std::vector<RGBA> got = uploaded(t);
        ASSERT_TRUE(t->loaded()) << log();
        EXPECT_EQ(level(t->id(), 0, GL_TEXTURE_WIDTH), width);
        EXPECT_EQ(level(t->id(), 0, GL_TEXTURE_HEIGHT), height);
        EXPECT_EQ(level(t->id(), 0, GL_TEXTURE_INTERNAL_FORMAT), format);
        EXPECT_EQ(got, expected);
    }
    // Loads file and expects it refused with exactly these log lines, and the reason: not there,
    // or not read by the reader its extension names.
    void expectRefused(const std::string& file, const std::string& lines) {
        const std::string extension = file.substr(file.rfind('.'));
        const std::string format = extension == ".jpg"   ? "JPEG"
                                   : extension == ".tga" ? "TGA"
                                   : extension == ".bmp" ? "BMP"
                                                         : "PNG";
        std::error_code error;
        const auto size = std::filesystem::file_size(file, error);
        const std::string why = error ? "there is no such file"
                                : size == 0 ? "the file is empty"
                                            : "it does not read as a " + format + " picture";
        qen::Texture* t = fileTexture(file);
        log();
        t->bind(0);
        EXPECT_TRUE(t->failed());
        EXPECT_FALSE(t->loaded());
        EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), 0);
        EXPECT_EQ(log(), "Loading texture '" + file + "'\n" + lines + qen::ERR + "Failed to load texture '" + file +
                             "': " + why + "\n");
    }
};

TEST_F(ImageTest, RawTgaSwapsToRgbAndKeepsFileRowOrder) {
    const std::vector<RGBA> picture = {RED, GREEN, BLUE, CLEAR_PINK, WHITE, GREY};
    for (int bits : {24, 32}) {
        SCOPED_TRACE(bits);
        Bytes file = tgaHeader(TYPE_RAW, 3, 2, bits);
        for (const RGBA& p : picture) file = file + bgr(p, bits);
        write("raw.tga", file);
        std::vector<RGBA> expected = picture;
        if (bits == 24) expected[3].a = 255; // no alpha in the file: opaque
        expectUploaded("raw.tga", 3, 2, bits == 32 ? GL_RGBA : GL_RGB, expected);
        qen::Resource::destroyAll();
    }
}

// A file stored top row first says so in its descriptor; GL still gets the bottom row first.
TEST_F(ImageTest, TgaStoredTopRowFirstIsTurnedTheRightWayUp) {
    const std::vector<RGBA> rows = {RED, GREEN, BLUE, WHITE, GREY, RED}; // 2 x 3, in file order
    const std::vector<RGBA> flipped = {GREY, RED, BLUE, WHITE, RED, GREEN};
    for (int type : {TYPE_RAW, TYPE_RUN_LENGTH}) {
        for (unsigned char descriptor : {static_cast<unsigned char>(0), TOP_FIRST}) {
            SCOPED_TRACE(testing::Message() << "type " << type << ", descriptor " << int(descriptor));
            Bytes file = tgaHeader(type, 2, 3, 24, 0, descriptor);
            for (const RGBA& p : rows) file = file + (type == TYPE_RUN_LENGTH ? Bytes{0} : Bytes{}) + bgr(p, 24);
            write("rows.tga", file);
            expectUploaded("rows.tga", 2, 3, GL_RGB, descriptor ? flipped : rows);
            qen::Resource::destroyAll();
        }
    }
}

TEST_F(ImageTest, TgaWithOtherSignatureIsReadAsRawPixelsFromByte18) {
    // A run-length type with an identification field is not the run-length signature: its
    // three identification bytes are taken as the first pixel.
    write("id.tga", tgaHeader(TYPE_RUN_LENGTH, 2, 1, 24, 3) + Bytes{1, 2, 3} + bgr(RED, 24));
    expectUploaded("id.tga", 2, 1, GL_RGB, {{3, 2, 1, 255}, RED});
}

TEST_F(ImageTest, RunLengthTgaDecodesRunsAndRawPackets) {
    // 16 x 16: a run of 128 (header 0xFF), a raw packet of 128 (0x7F).
    Bytes file = tgaHeader(TYPE_RUN_LENGTH, 16, 16, 32) + Bytes{0xFF} + bgr(CLEAR_PINK, 32) + Bytes{0x7F};
    std::vector<RGBA> expected(128, CLEAR_PINK);
    for (int i = 0; i < 128; ++i) {
        const RGBA p{static_cast<unsigned char>(i), static_cast<unsigned char>(2 * i), 7, static_cast<unsigned char>(255 - i)};
        file = file + bgr(p, 32);
        expected.push_back(p);
    }
    write("packets.tga", file);
    expectUploaded("packets.tga", 16, 16, GL_RGBA, expected);
}

TEST_F(ImageTest, RunLengthPacketPastTheEndIsCutAtTheLastPixel) {
    // 3 x 1: one raw pixel, then a run of 5 of which two fit.
    write("long.tga", tgaHeader(TYPE_RUN_LENGTH, 3, 1, 24) + Bytes{0x00} + bgr(BLUE, 24) + Bytes{0x84} + bgr(GREEN, 24));
    expectUploaded("long.tga", 3, 1, GL_RGB, {BLUE, GREEN, GREEN});
    qen::Resource::destroyAll();
    // 2 x 1: a raw packet of 4 whose last two pixels are never read.
    write("raw_long.tga", tgaHeader(TYPE_RUN_LENGTH, 2, 1, 24) + Bytes{0x03} + bgr(RED, 24) + bgr(WHITE, 24));
    expectUploaded("raw_long.tga", 2, 1, GL_RGB, {RED, WHITE});
}

TEST_F(ImageTest, BadTgaFilesAreRefused) {
    const struct {
        const char* name;
        Bytes bytes;
        std::string lines;
    } cases[] = {
        {"depth16.tga", tgaHeader(TYPE_RAW, 1, 1, 16) + Bytes{0, 0}, std::string(qen::WARN) + "Invalid TGA file: depth16.tga\n"},
        {"header.tga", Bytes{0, 0, 2, 0, 0}, ""},
        {"short_raw.tga", tgaHeader(TYPE_RAW, 2, 2, 24) + bgr(RED, 24), ""},
        // Run-length data ending before the image is full: 130 of 300 pixels.
        {"short_run.tga", tgaHeader(TYPE_RUN_LENGTH, 300, 1, 24) + Bytes{0xFF} + bgr(RED, 24) + Bytes{0x00} + bgr(RED, 24) +
                              Bytes{0x00} + bgr(RED, 24), ""},
        {"short_packet.tga", tgaHeader(TYPE_RUN_LENGTH, 4, 1, 24) + Bytes{0x03} + bgr(RED, 24) + bgr(RED, 24) + bgr(RED, 24) +
                                 Bytes{1, 2}, ""},
        {"missing.tga", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.bytes.empty()) write(c.name, c.bytes);
        expectRefused(c.name, c.lines);
        qen::Resource::destroyAll();
    }
}

TEST_F(ImageTest, BmpRowsArePaddedAndEitherWayUp) {
    // 3 pixels a row: 9 bytes and 3 of padding. Stored bottom-up the file order is GL's;
    // stored top-down (negative height) the rows are turned over.
    const std::vector<RGBA> fileRows = {RED, GREEN, BLUE, WHITE, GREY, {1, 2, 3, 255}};
    write("up.bmp", bmp(3, 2, fileRows));
    expectUploaded("up.bmp", 3, 2, GL_RGB, fileRows);
    qen::Resource::destroyAll();
    write("down.bmp", bmp(3, -2, fileRows));
    expectUploaded("down.bmp", 3, 2, GL_RGB, {WHITE, GREY, {1, 2, 3, 255}, RED, GREEN, BLUE});
}

TEST_F(ImageTest, BadBmpFilesAreRefused) {
    Bytes cut = bmp(4, 4, std::vector<RGBA>(16, RED));
    cut.resize(cut.size() - 5);
    Bytes compressed = bmp(1, 1, {RED});
    compressed[30] = 1;
    const std::string noData = std::string(qen::WARN) + "Cannot read image data for texture ";
    const struct {
        const char* name;
        Bytes bytes;
        std::string lines;
    } cases[] = {
        {"deep.bmp", bmp(1, 1, {RED}, 32), std::string(qen::WARN) + "Bitmap does not have 24bit colour ('deep.bmp')\n"},
        {"planes.bmp", bmp(1, 1, {RED}, 24, 2), ""},
        {"cut.bmp", cut, noData + "cut.bmp\n"},
        {"header.bmp", Bytes{'B', 'M', 0, 0}, noData + "header.bmp\n"},
        {"rle.bmp", compressed, noData + "rle.bmp\n"},
        {"missing.bmp", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.bytes.empty()) write(c.name, c.bytes);
        expectRefused(c.name, c.lines);
        qen::Resource::destroyAll();
    }
}

// PNG files made by ImageMagick from raw RGBA pixels.
class PngTest : public ImageTest {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(std::system("convert -version > /dev/null 2>&1"), 0)
            << "ImageMagick's convert is needed to make the PNG files (tools/install-deps.sh installs it)";
    }

    // Writes picture (top row first, as PNG stores it) as a PNG with these convert options.
    static void makePng(const std::string& name, int width, int height, const std::vector<RGBA>& picture,
                        const std::string& options) {
        write("source.rgba", Bytes(reinterpret_cast<const unsigned char*>(picture.data()),
                                   reinterpret_cast<const unsigned char*>(picture.data() + picture.size())));
        const std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                                    " -depth 8 rgba:source.rgba " + options + " " + name + " 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    // The header of a PNG file: bit depth, colour type and interlace method of its IHDR chunk.
    static std::vector<int> header(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        unsigned char bytes[29] = {};
        in.read(reinterpret_cast<char*>(bytes), sizeof bytes);
        return {bytes[24], bytes[25], bytes[28]};
    }
};

std::vector<RGBA> bottomFirst(std::vector<RGBA> picture, int width) {
    std::vector<RGBA> out;
    for (size_t row = picture.size() / width; row-- > 0;)
        out.insert(out.end(), picture.begin() + row * width, picture.begin() + (row + 1) * width);
    return out;
}

TEST_F(PngTest, EveryColourTypeLoadsAsRgbOrRgba) {
    const int W = 4, H = 3;
    const std::vector<RGBA> colours = {RED, GREEN, BLUE, WHITE, GREY, {12, 200, 33, 255}, RED, BLUE,
                                       WHITE, GREEN, {12, 200, 33, 255}, GREY};
    const std::vector<RGBA> translucent = {CLEAR_PINK, RED, {0, 0, 0, 0}, {5, 6, 7, 128}, GREEN, BLUE,
                                           WHITE, GREY, {200, 100, 50, 1}, RED, {9, 9, 9, 254}, CLEAR_PINK};
    const std::vector<RGBA> greys = {{0, 0, 0, 255}, {17, 17, 17, 255}, {255, 255, 255, 255}, GREY,
                                     {128, 128, 128, 255}, {1, 1, 1, 255}, {254, 254, 254, 255}, GREY,
                                     {0, 0, 0, 255}, {77, 77, 77, 255}, {200, 200, 200, 255}, {33, 33, 33, 255}};
    std::vector<RGBA> greyAlpha = greys;
    for (size_t i = 0; i < greyAlpha.size(); ++i) greyAlpha[i].a = static_cast<unsigned char>(i * 20);
    std::vector<RGBA> blackWhite = greys;
    for (RGBA& p : blackWhite) p = p.r < 128 ? RGBA{0, 0, 0, 255} : WHITE;
    // Palette colours, one of them fully transparent: the tRNS chunk becomes alpha.
    std::vector<RGBA> holes = colours;
    holes[2] = holes[7] = {0, 0, 255, 0};

    const struct {
        const char* name;
        const std::vector<RGBA>& picture;
        std::string options;
        std::vector<int> header; // bit depth, colour type, interlace
        GLint format;
    } cases[] = {
        {"grey.png", greys, "-define png:color-type=0 -define png:bit-depth=8", {8, 0, 0}, GL_RGB},
        {"grey1.png", blackWhite, "-define png:color-type=0 -define png:bit-depth=1", {1, 0, 0}, GL_RGB},
        {"grey_alpha.png", greyAlpha, "-define png:color-type=4 -define png:bit-depth=8", {8, 4, 0}, GL_RGBA},
        {"palette4.png", colours, "-define png:color-type=3 -define png:bit-depth=4", {4, 3, 0}, GL_RGB},
        {"palette8.png", colours, "-define png:color-type=3 -define png:bit-depth=8", {8, 3, 0}, GL_RGB},
        {"palette_trns.png", holes, "-define png:format=png8", {8, 3, 0}, GL_RGBA},
        {"rgb.png", colours, "-define png:color-type=2 -define png:bit-depth=8", {8, 2, 0}, GL_RGB},
        {"rgba.png", translucent, "-define png:color-type=6 -define png:bit-depth=8", {8, 6, 0}, GL_RGBA},
        {"rgba16.png", translucent, "-depth 16 -define png:color-type=6 -define png:bit-depth=16", {16, 6, 0}, GL_RGBA},
        {"interlaced.png", translucent, "-interlace PNG -define png:color-type=6", {8, 6, 1}, GL_RGBA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makePng(c.name, W, H, c.picture, c.options);
        ASSERT_EQ(header(c.name), c.header) << "convert did not write the kind of PNG wanted";
        expectUploaded(c.name, W, H, c.format, bottomFirst(c.picture, W));
        qen::Resource::destroyAll();
    }
}

// What running f writes on the process's error stream, where libpng reports.
template <class F> std::string errorStreamOf(F f) {
    std::fflush(stderr);
    const int saved = ::dup(2);
    FILE* report = std::tmpfile();
    ::dup2(::fileno(report), 2);
    f();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::rewind(report);
    char text[256] = {};
    text[std::fread(text, 1, sizeof text - 1, report)] = 0;
    std::fclose(report);
    return text;
}

// The most memory the process has held, in KiB.
long peakKib() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST_F(PngTest, BadPngFilesAreRefused) {
    makePng("whole.png", 4, 3, std::vector<RGBA>(12, RED), "-define png:color-type=2");
    std::ifstream in("whole.png", std::ios::binary);
    Bytes cut((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    cut.resize(cut.size() / 2);
    write("cut.png", cut);
    write("text.png", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});
    // 55 bytes: a 2x1 palette header, a one-byte transparency chunk with a bad checksum, then
    // a text chunk that claims 1.5 GiB.
    write("huge_chunk.png",
          Bytes{0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
                0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x04, 0x03, 0x00, 0x00,
                0x00, 0x06, 0x0c, 0x62, 0xb9, 0x00, 0x00, 0x00, 0x01, 0x74, 0x52, 0x4e, 0x53, 0x93,
                0x32, 0x00, 0x00, 0x20, 0x60, 0x00, 0x00, 0x00, 0x74, 0x45, 0x58, 0x74, 0x82});

    expectRefused("missing.png", "");
    qen::Resource::destroyAll();
    expectRefused("text.png", std::string(qen::ERR) + "Invalid PNG image\n");
    qen::Resource::destroyAll();
    // A file shorter than its chunks say is a short read that libpng reports itself, once,
    // without first taking memory for what the file cannot hold.
    for (const char* name : {"cut.png", "huge_chunk.png"}) {
        SCOPED_TRACE(name);
        const long before = peakKib();
        EXPECT_EQ(errorStreamOf([&] { expectRefused(name, ""); }), "libpng error: Read Error\n");
        EXPECT_LT(peakKib() - before, 64 * 1024);
        qen::Resource::destroyAll();
    }
}

// JPEG files made by ImageMagick. The picture is of flat 8×8 blocks at the best quality, so
// what comes back lies within a step or two of what went in.
TEST_F(PngTest, JpegPicturesLoadAsRgbBottomRowFirst) {
    const int W = 16, H = 8;
    std::vector<RGBA> picture(W * H);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) picture[y * W + x] = x < 8 ? RED : y < 4 ? BLUE : WHITE;
    }
    // A grey picture's blocks: black at the left, white at the right.
    std::vector<RGBA> greys(W * H);
    for (int i = 0; i < W * H; ++i) greys[i] = (i % W) < 8 ? RGBA{0, 0, 0, 255} : WHITE;
    const struct {
        const char* name;
        const std::vector<RGBA>& picture;
        std::string options;
    } cases[] = {
        {"baseline.jpg", picture, "-quality 100 -sampling-factor 1x1"},
        {"PROGRESSIVE.JPEG", picture, "-quality 100 -sampling-factor 1x1 -interlace JPEG"},
        {"grey.jpg", greys, "-quality 100 -colorspace Gray"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makePng(c.name, W, H, c.picture, c.options);
        qen::Texture* t = fileTexture(c.name);
        const std::vector<RGBA> got = uploaded(t);
        ASSERT_TRUE(t->loaded()) << log();
        EXPECT_EQ(level(t->id(), 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGB);
        const std::vector<RGBA> expected = bottomFirst(c.picture, W);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].r, expected[i].r, 3) << i;
            EXPECT_NEAR(got[i].g, expected[i].g, 3) << i;
            EXPECT_NEAR(got[i].b, expected[i].b, 3) << i;
        }
        qen::Resource::destroyAll();
    }
}

// A JPEG file with an EXIF block after its start that gives only the orientation, in Intel or
// Motorola byte order.
void addOrientation(const std::string& name, int orientation, bool motorola) {
    std::ifstream in(name, std::ios::binary);
    std::string jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto u16 = [&](int v) {
        const char hi = static_cast<char>(v >> 8), lo = static_cast<char>(v & 0xff);
        return motorola ? std::string{hi, lo} : std::string{lo, hi};
    };
    const auto u32 = [&](int v) { return motorola ? u16(0) + u16(v) : u16(v) + u16(0); };
    const std::string tiff = (motorola ? std::string("MM") : std::string("II")) + u16(42) + u32(8) + u16(1) +
                             u16(0x0112) + u16(3) + u32(1) + u16(orientation) + u16(0) + u32(0);
    const std::string exif = std::string("Exif\0\0", 6) + tiff;
    const int length = static_cast<int>(exif.size()) + 2;
    const std::string segment = std::string("\xff\xe1", 2) + static_cast<char>(length >> 8) + static_cast<char>(length & 0xff) + exif;
    std::ofstream(name, std::ios::binary) << jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

// A camera stores the picture as its sensor saw it and says in the EXIF orientation how it is
// to be shown. A picture with a red top-left block, 16 wide and 8 high, shown turned.
TEST_F(PngTest, AJpegIsTurnedAsItsExifOrientationSays) {
    const int W = 16, H = 8;
    std::vector<RGBA> picture(W * H, WHITE);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) picture[y * W + x] = RED;
    }
    const struct {
        int orientation;
        bool motorola;
        int width, height;
        int redX, redY; // a pixel of the red block where it is shown, from the top left
    } cases[] = {
        {1, false, 16, 8, 2, 2},  // as stored
        {3, false, 16, 8, 13, 5}, // turned half round
        {6, false, 8, 16, 5, 2},  // turned a quarter clockwise
        {6, true, 8, 16, 5, 2},
        {8, false, 8, 16, 2, 13}, // turned a quarter anticlockwise
        {2, true, 16, 8, 13, 2},  // mirrored left to right
        {0, false, 16, 8, 2, 2},  // no orientation: as stored
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.orientation) + (c.motorola ? " Motorola" : " Intel"));
        makePng("turned.jpg", W, H, picture, "-quality 100 -sampling-factor 1x1");
        addOrientation("turned.jpg", c.orientation, c.motorola);
        qen::Texture* t = fileTexture("turned.jpg");
        const std::vector<RGBA> got = uploaded(t);
        ASSERT_TRUE(t->loaded()) << log();
        ASSERT_EQ(t->width(), c.width);
        ASSERT_EQ(t->height(), c.height);
        const auto at = [&](int x, int y) { return got[static_cast<size_t>(c.height - 1 - y) * c.width + x]; };
        EXPECT_GT(at(c.redX, c.redY).r, 240);
        EXPECT_LT(at(c.redX, c.redY).g, 15) << "red where the block is shown";
        EXPECT_GT(at(c.width - 1 - c.redX, c.height - 1 - c.redY).g, 240) << "white across from it";
        qen::Resource::destroyAll();
    }
}

TEST_F(PngTest, BadJpegFilesAreRefused) {
    makePng("whole.jpg", 16, 16, std::vector<RGBA>(256, GREEN), "-quality 90");
    makePng("cmyk.jpg", 4, 4, std::vector<RGBA>(16, GREEN), "-colorspace CMYK");
    std::ifstream in("whole.jpg", std::ios::binary);
    Bytes whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    write("cut.jpg", Bytes(whole.begin(), whole.begin() + static_cast<long>(whole.size() * 2 / 3)));
    write("text.jpg", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'});
    write("empty.jpg", Bytes{});
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"cut.jpg", "(Premature end of JPEG file)"},
        {"text.jpg", "(Not a JPEG file"},
        {"cmyk.jpg", "(CMYK pictures are not read)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qen::Texture* t = fileTexture(c.name);
        log();
        t->bind(0);
        EXPECT_TRUE(t->failed());
        EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), 0);
        const std::string text = log();
        EXPECT_NE(text.find(std::string(qen::WARN) + "Invalid JPEG file: " + c.name), std::string::npos) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        qen::Resource::destroyAll();
    }
    expectRefused("empty.jpg", "");
}

} // namespace
