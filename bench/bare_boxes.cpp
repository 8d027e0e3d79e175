// N lit boxes drawn each frame, twice: by the engine from a script that places them as
// primitives, and by a bare immediate-mode program that keeps the same boxes in plain arrays
// and makes the GL calls the engine makes for them. Both open the same window, with the same
// camera, light and material, and draw the same picture; timed from outside, the two runs
// differ only in what the engine does around the GL calls.
//
//   bare_boxes engine|bare BOXES FRAMES [PICTURE]
//
// Prints the processor time of the start-up (up to the first frame) and of a frame (the mean
// over every frame after the first) on standard output. PICTURE: the last frame is written
// there as a binary PPM, so that the two pictures can be compared.
#include <GL/gl.h>
#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "src/core/index.h"
#include "src/engine/game.h"
#include "src/platform/sdl_window.h"
#include "src/world/matrix.h"
#include "src/world/quaternion.h"
#include "src/world/scene.h"

namespace {

const int WIDTH = 480;
const int HEIGHT = 360;
const int DEPTH_BITS = 16;
const float SPACING = 1.0f;
const float SIZE = 0.5f;
const float LATTICE_Z = -25; // the middle of the lattice, ahead of the camera
const double FRAME_SECONDS = 0.01;
const float FOV = 90, NEAR = 1, FAR = 64;
const float AMBIENT[4] = {0.2f, 0.2f, 0.2f, 1};
const float LIGHT_FROM[4] = {2, 3, 1, 0}; // directional
const float WHITE[4] = {1, 1, 1, 1};
const float GREY[4] = {0.7f, 0.7f, 0.75f, 1};
const float SHININESS = 30;
const float PI = 3.14159265358979f;

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Box i of n: on a cubic lattice around (0, 0, LATTICE_Z), each turned its own way.
struct Box {
    float x, y, z, pitch, yaw;
};

Box boxAt(int i, int n) {
    const int side = static_cast<int>(std::ceil(std::cbrt(static_cast<double>(n))));
    const float middle = static_cast<float>(side - 1) / 2;
    const auto at = [&](int k) { return (static_cast<float>(k) - middle) * SPACING; };
    return {at(i % side), at(i / side % side), LATTICE_Z + at(i / (side * side)), 0.1f * static_cast<float>(i % 7),
            0.13f * static_cast<float>(i % 11)};
}

struct Stopwatch {
    double start = cpuSeconds();
    double firstFrameEnd = 0;

    void report(int boxes, int frames) const {
        const double end = cpuSeconds();
        const double perFrame = frames > 1 ? (end - firstFrameEnd) / (frames - 1) * 1000 : 0;
        std::printf("boxes %d frames %d start-up %.3f s frame %.3f ms\n", boxes, frames, firstFrameEnd - start, perFrame);
    }
};

// RGB rows, bottom first as GL reads them, written top first. The back buffer holds the last
// frame after the swap under the software renderer, which cannot read its front buffer.
bool writePicture(const char* path) {
    std::vector<unsigned char> pixels(static_cast<size_t>(WIDTH) * HEIGHT * 3);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    std::fprintf(file, "P6\n%d %d\n255\n", WIDTH, HEIGHT);
    for (int row = HEIGHT - 1; row >= 0; --row) std::fwrite(&pixels[static_cast<size_t>(row) * WIDTH * 3], 1, WIDTH * 3, file);
    return std::fclose(file) == 0;
}

// The engine ------------------------------------------------------------------

std::string colour(const float c[4]) {
    std::ostringstream out;
    out << "{(r, " << c[0] << "), (g, " << c[1] << "), (b, " << c[2] << "), (a, " << c[3] << ")}";
    return out.str();
}

// Window, lighting, material and light first, then one statement a box.
std::string sceneScript(int n) {
    std::ostringstream s;
    s << "qen(window) = {(title, \"boxes\"), (width, " << WIDTH << "), (height, " << HEIGHT << "), (depthbuffer, "
      << DEPTH_BITS << ")};\n"
      << "qen(fseffects) = {(antialiased, false), (sample, 0)};\n"
      << "qen(lighting) = {(enabled, true), (ambient, " << colour(AMBIENT) << ")};\n"
      << "qen(materials) = {(grey, {(diffuse, " << colour(GREY) << "), (ambient, " << colour(GREY) << "), (specular, "
      << colour(WHITE) << "), (shininess, " << SHININESS << ")})};\n"
      << "qen(cameras) = {(0, {(fov, " << FOV << "), (near, " << NEAR << "), (far, " << FAR << ")})};\n"
      << "qen(scenes)(cur)(instances)(lights) = {(sun, {(enabled, true), (directional, true), (x, " << LIGHT_FROM[0]
      << "), (y, " << LIGHT_FROM[1] << "), (z, " << LIGHT_FROM[2] << "), (diffuse, " << colour(WHITE) << "), (specular, " << colour(WHITE)
      << ")})};\n";
    s << "qen(scenes)(cur)(instances)(primitives) = {};\n";
    for (int i = 0; i < n; ++i) {
        const Box b = boxAt(i, n);
        s << "qen(scenes)(cur)(instances)(primitives)(b" << i << ") = {(material, qen(materials)(grey)), (x, " << b.x
          << "), (y, " << b.y << "), (z, " << b.z << "), (pitch, " << b.pitch << "), (yaw, " << b.yaw << "), (width, "
          << SIZE << "), (height, " << SIZE << "), (depth, " << SIZE << ")};\n";
    }
    return s.str();
}

class BoxGame : public qen::Game {
public:
    BoxGame(int argc, char** argv, int frames, Stopwatch& clock)
        : Game(nullptr, argc, argv), m_frames(frames), m_clock(clock) {}

protected:
    void initialise() override {}
    void finalise() override {}
    void update() override {
        if (qen::Scene* scene = qen::Scene::current()) scene->update();
    }
    void draw() override {
        if (qen::Scene* scene = qen::Scene::current()) scene->draw();
        // The frame ends with this draw: the loop stops before the next one after the last.
        if (++m_drawn == 1) m_clock.firstFrameEnd = cpuSeconds();
        if (m_drawn >= m_frames) quit();
    }

private:
    int m_frames;
    int m_drawn = 0;
    Stopwatch& m_clock;
};

int runEngine(int n, int frames, const char* picture) {
    Stopwatch clock;
    std::string script = sceneScript(n);
    std::string program = "bare_boxes", option = "-e";
    char* argv[] = {program.data(), option.data(), script.data()};
    qen::Game::fixedFrameTime(FRAME_SECONDS);
    BoxGame game(3, argv, frames, clock);
    game.run();
    clock.report(n, frames);
    if (picture && !writePicture(picture)) return 1;
    return game.exitStatus();
}

// The bare program ------------------------------------------------------------

// The GL state the engine's window, lighting, light and material leave.
void setUp() {
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glClearColor(0, 0, 0, 1);
    glEnable(GL_LIGHTING);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, AMBIENT);
    glEnable(GL_LIGHT0);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, WHITE);
    glLightfv(GL_LIGHT0, GL_SPECULAR, WHITE);
    glMaterialfv(GL_FRONT, GL_SPECULAR, WHITE);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, GREY);
    glMaterialfv(GL_FRONT, GL_AMBIENT, GREY);
    glMaterialf(GL_FRONT, GL_SHININESS, SHININESS);
    // The vertical field of view is the horizontal one over the aspect.
    const float aspect = static_cast<float>(WIDTH) / HEIGHT;
    const float top = NEAR * std::tan(FOV / aspect * PI / 360);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-top * aspect, top * aspect, -top, top, NEAR, FAR);
    glMatrixMode(GL_MODELVIEW);
}

// A box's six faces: normal, then four corners as texture coordinate and signs of the half size.
const float FACES[6][3 + 4 * 5] = {
    {0, 0, -1, 1, 0, -1, -1, -1, 1, 1, -1, 1, -1, 0, 1, 1, 1, -1, 0, 0, 1, -1, -1},
    {0, 0, 1, 1, 0, 1, -1, 1, 1, 1, 1, 1, 1, 0, 1, -1, 1, 1, 0, 0, -1, -1, 1},
    {1, 0, 0, 1, 0, 1, -1, -1, 1, 1, 1, 1, -1, 0, 1, 1, 1, 1, 0, 0, 1, -1, 1},
    {-1, 0, 0, 1, 0, -1, -1, 1, 1, 1, -1, 1, 1, 0, 1, -1, 1, -1, 0, 0, -1, -1, -1},
    {0, 1, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, -1, 0, 1, -1, 1, -1, 0, 0, -1, 1, 1},
    {0, -1, 0, 1, 0, 1, -1, -1, 1, 1, 1, -1, 1, 0, 1, -1, -1, 1, 0, 0, -1, -1, -1},
};

void drawBox(const Box& b, const qen::Matrix& rotation) {
    const float h = SIZE / 2;
    glPushMatrix();
    glTranslatef(b.x, b.y, b.z);
    glMultMatrixf(rotation.data());
    glBegin(GL_QUADS);
    for (const auto& face : FACES) {
        glNormal3fv(face);
        for (int c = 0; c < 4; ++c) {
            const float* corner = face + 3 + c * 5;
            glTexCoord2f(corner[0], corner[1]);
            glVertex3f(corner[2] * h, corner[3] * h, corner[4] * h);
        }
    }
    glEnd();
    glPopMatrix();
}

int runBare(int n, int frames, const char* picture) {
    Stopwatch clock;
    std::string error;
    if (!qen::platform::startVideo(error)) {
        std::fprintf(stderr, "bare_boxes: %s\n", error.c_str());
        return 1;
    }
    qen::platform::Window window;
    qen::platform::WindowSpec spec;
    spec.title = "boxes";
    spec.width = WIDTH, spec.height = HEIGHT, spec.depthBits = DEPTH_BITS;
    if (!window.create(spec, error)) {
        std::fprintf(stderr, "bare_boxes: %s\n", error.c_str());
        return 1;
    }
    // A bare program keeps its boxes and their turns ready in arrays.
    std::vector<Box> boxes;
    std::vector<qen::Matrix> rotations;
    for (int i = 0; i < n; ++i) {
        boxes.push_back(boxAt(i, n));
        rotations.emplace_back();
        qen::Quaternion::fromAngles(boxes.back().pitch, boxes.back().yaw, 0).createMatrix(rotations.back());
    }
    setUp();
    for (int frame = 0; frame < frames; ++frame) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLoadIdentity();
        glLightfv(GL_LIGHT0, GL_POSITION, LIGHT_FROM);
        for (size_t i = 0; i < boxes.size(); ++i) drawBox(boxes[i], rotations[i]);
        window.swap();
        if (frame == 0) clock.firstFrameEnd = cpuSeconds();
    }
    clock.report(n, frames);
    const bool written = !picture || writePicture(picture);
    window.destroy();
    qen::platform::stopVideo();
    return written ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const bool engine = argc >= 4 && std::strcmp(argv[1], "engine") == 0;
    if (argc < 4 || argc > 5 || (!engine && std::strcmp(argv[1], "bare") != 0)) {
        std::fprintf(stderr, "usage: bare_boxes engine|bare BOXES FRAMES [PICTURE]\n");
        return 2;
    }
    const int n = std::atoi(argv[2]), frames = std::atoi(argv[3]);
    const char* picture = argc == 5 ? argv[4] : nullptr;
    return engine ? runEngine(n, frames, picture) : runBare(n, frames, picture);
}
