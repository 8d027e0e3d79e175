/*
 * Builds GLSL programs from a shader object's vert and frag files, using GL entry points fetched
 * at start-up, and feeds them uniforms, attributes and textures by name. A program is built by
 * load or by the first bind. reload rebuilds it when FileWatch reports the files changed, and
 * releaseGL tears it down with its GL context, after which bind builds again from the texts kept
 * in memory. Variable locations are cached per name in m_variables as heap Variable records and
 * dropped whenever the program changes. m_valid gates every call that reaches the program, and
 * m_tried stops bind retrying a build that failed.
 */
#include "shader.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "objectdb/tstring.h"
#include "src/core/db.h"
#include "src/core/filewatch.h"
#include "src/core/index.h"
#include "src/core/log.h"
#include "src/platform/sdl_window.h"
#include "src/render/texture.h"
#include "src/window/extensions.h"
#include "src/core/file.h"
#include "src/world/registry.h"
#include "src/world/resourceorigins.h"

using tulve::OID;
using tulve::QEN;

namespace qen {

// The GL's shader entry points, fetched by Shader::initialise; null without shader support.
PFNGLCREATESHADERPROC QENglCreateShader = nullptr;
PFNGLSHADERSOURCEPROC QENglShaderSource = nullptr;
PFNGLCOMPILESHADERPROC QENglCompileShader = nullptr;
PFNGLCREATEPROGRAMPROC QENglCreateProgram = nullptr;
PFNGLATTACHSHADERPROC QENglAttachShader = nullptr;
PFNGLLINKPROGRAMPROC QENglLinkProgram = nullptr;
PFNGLGETPROGRAMIVPROC QENglGetProgramiv = nullptr;
PFNGLGETSHADERIVPROC QENglGetShaderiv = nullptr;
PFNGLISPROGRAMPROC QENglIsProgram = nullptr;
PFNGLGETPROGRAMINFOLOGPROC QENglGetProgramInfoLog = nullptr;
PFNGLGETSHADERINFOLOGPROC QENglGetShaderInfoLog = nullptr;
PFNGLGETUNIFORMLOCATIONPROC QENglGetUniformLocation = nullptr;
PFNGLGETATTRIBLOCATIONPROC QENglGetAttribLocation = nullptr;
PFNGLUSEPROGRAMPROC QENglUseProgram = nullptr;
PFNGLUNIFORM1FPROC QENglUniform1f = nullptr;
PFNGLUNIFORM2FPROC QENglUniform2f = nullptr;
PFNGLUNIFORM3FPROC QENglUniform3f = nullptr;
PFNGLUNIFORM4FPROC QENglUniform4f = nullptr;
PFNGLUNIFORM1IPROC QENglUniform1i = nullptr;
PFNGLVERTEXATTRIB1FPROC QENglVertexAttrib1f = nullptr;
PFNGLVERTEXATTRIB2FPROC QENglVertexAttrib2f = nullptr;
PFNGLVERTEXATTRIB3FPROC QENglVertexAttrib3f = nullptr;
PFNGLVERTEXATTRIB4FPROC QENglVertexAttrib4f = nullptr;
PFNGLBINDATTRIBLOCATIONPROC QENglBindAttribLocation = nullptr;
PFNGLENABLEVERTEXATTRIBARRAYPROC QENglEnableVertexAttribArray = nullptr;
PFNGLDISABLEVERTEXATTRIBARRAYPROC QENglDisableVertexAttribArray = nullptr;
PFNGLVERTEXATTRIBPOINTERPROC QENglVertexAttribPointer = nullptr;
PFNGLDELETESHADERPROC QENglDeleteShader = nullptr;
PFNGLDELETEPROGRAMPROC QENglDeleteProgram = nullptr;

Shader* Shader::s_current = nullptr;
bool Shader::s_available = false;

namespace {

// Casts the platform's address for the GL name to the pointer's own type.
template <typename F>
void fetch(F& pointer, const char* name) {
    pointer = reinterpret_cast<F>(platform::glProcAddress(name));
}

// This is Null until initialise makes QEN.shader.
OID settings() { return QEN.Get(ix::shader); }

// Zero handles are skipped, so a partly made set can be passed.
void deleteHandles(unsigned vertex, unsigned fragment, unsigned program) {
    if (vertex) QENglDeleteShader(vertex);
    if (fragment) QENglDeleteShader(fragment);
    if (program) QENglDeleteProgram(program);
}

// Without a newline, find gives npos and the whole text is kept; "a\nb" gives "a".
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// A variable name as the key of a database object: its interned name.
OID nameKey(const char* name) { return OID(name); }

const char* const INTEGER_ATTRIBUTE = "Cant have integer Attribute variables.\n";
const int NAME_LENGTH = 32; // sampler names are taken up to 31 characters

} // namespace

OID Shader::location() { return ix::shaders; }

// Only glCreateShader and the extension flag decide s_available; the other pointers are not
// checked one by one.
void Shader::initialise() {
    fetch(QENglCreateShader, "glCreateShader");
    fetch(QENglShaderSource, "glShaderSource");
    fetch(QENglCompileShader, "glCompileShader");
    fetch(QENglCreateProgram, "glCreateProgram");
    fetch(QENglAttachShader, "glAttachShader");
    fetch(QENglLinkProgram, "glLinkProgram");
    fetch(QENglGetProgramiv, "glGetProgramiv");
    fetch(QENglGetShaderiv, "glGetShaderiv");
    fetch(QENglIsProgram, "glIsProgram");
    fetch(QENglGetProgramInfoLog, "glGetProgramInfoLog");
    fetch(QENglGetShaderInfoLog, "glGetShaderInfoLog");
    fetch(QENglGetUniformLocation, "glGetUniformLocation");
    fetch(QENglGetAttribLocation, "glGetAttribLocation");
    fetch(QENglUseProgram, "glUseProgram");
    fetch(QENglUniform1f, "glUniform1f");
    fetch(QENglUniform2f, "glUniform2f");
    fetch(QENglUniform3f, "glUniform3f");
    fetch(QENglUniform4f, "glUniform4f");
    fetch(QENglUniform1i, "glUniform1i");
    fetch(QENglVertexAttrib1f, "glVertexAttrib1f");
    fetch(QENglVertexAttrib2f, "glVertexAttrib2f");
    fetch(QENglVertexAttrib3f, "glVertexAttrib3f");
    fetch(QENglVertexAttrib4f, "glVertexAttrib4f");
    fetch(QENglBindAttribLocation, "glBindAttribLocation");
    fetch(QENglEnableVertexAttribArray, "glEnableVertexAttribArray");
    fetch(QENglDisableVertexAttribArray, "glDisableVertexAttribArray");
    fetch(QENglVertexAttribPointer, "glVertexAttribPointer");
    fetch(QENglDeleteShader, "glDeleteShader");
    fetch(QENglDeleteProgram, "glDeleteProgram");
    s_available = QENglCreateShader != nullptr && Extensions::s_shaders;
    DB::child(QEN, ix::shaders);
    // enabled is written only when it is missing, so a stored False survives start-up.
    if (settings() == tulve::Null || settings().Get(ix::enabled) == tulve::Null) {
        DB::child(QEN, ix::shader).Set(ix::enabled, tulve::True);
    }
}

bool Shader::enabled() { return settings().Get(ix::enabled).toBool(); }

void Shader::enabled(bool on) { settings().Set(ix::enabled, on ? tulve::True : tulve::False); }

// m_variables is a fresh object of its own, whose keys are variable names and whose values are
// Variable pointers. The textures child is made here, so textures() always has an object to read
// and write.
Shader::Shader(const OID& object) : Resource(object), m_variables(OID::Create()) {
    DB::child(object, ix::textures);
}

// Watching stops first, so a file change cannot call reload on a shader that is half destroyed.
Shader::~Shader() {
    FileWatch::forget(this);
    forgetVariables();
    deleteProgram();
}

// Each record is freed and its key set to Null, so getVar will ask the GL again for that name.
void Shader::forgetVariables() {
    for (const OID& name : attributeKeys(m_variables)) {
        delete static_cast<Variable*>(m_variables.Get(name).toPointer());
        m_variables.Set(name, tulve::Null);
    }
}

void Shader::deleteProgram() {
    // Without shader support the delete entry points may be null, and no handles were made anyway.
    if (!s_available) return;
    deleteHandles(m_vertex, m_fragment, m_program);
    m_vertex = m_fragment = m_program = 0;
}

// The next bind compiles the texts it read before, in the new context.
void Shader::releaseGL() {
    // m_rebuild is set only when a working program existed. A shader that never built, or failed
    // to, does a full loadShader on its next bind and reads its files again, since m_tried is
    // cleared.
    const bool wasBuilt = m_valid;
    forgetVariables();
    deleteProgram();
    if (s_current == this) s_current = nullptr;
    m_valid = false;
    m_tried = false;
    m_rebuild = wasBuilt;
}

// The file is read in 4096-byte blocks and copied with its terminating NUL; an empty file gives
// null, which source reports.
std::unique_ptr<char[]> Shader::readFile(const char* path) {
    if (!path) return nullptr;
    std::FILE* file = std::fopen(path, "r");
    if (!file) return nullptr;
    std::string text;
    char block[4096];
    for (size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) text.append(block, got);
    std::fclose(file);
    if (text.empty()) return nullptr;
    std::unique_ptr<char[]> buffer(new char[text.size() + 1]);
    std::memcpy(buffer.get(), text.c_str(), text.size() + 1);
    return buffer;
}

std::string Shader::infoLog(unsigned handle) const {
    // The handle is taken to be a program exactly when it equals m_program; every other handle is
    // treated as a shader.
    const bool program = handle == m_program;
    GLint length = 0;
    if (program) {
        QENglGetProgramiv(handle, GL_INFO_LOG_LENGTH, &length);
    } else {
        QENglGetShaderiv(handle, GL_INFO_LOG_LENGTH, &length);
    }
    if (length < 1) return "";
    std::string log(static_cast<size_t>(length), '\0');
    if (program) {
        QENglGetProgramInfoLog(handle, length, nullptr, log.data());
    } else {
        QENglGetShaderInfoLog(handle, length, nullptr, log.data());
    }
    // The GL length counts the NUL, so a log of 11 characters reports 12; the string is cut at the
    // first NUL.
    log.resize(std::strlen(log.c_str()));
    return log;
}

int Shader::logInfo(unsigned handle, const char* label) const {
    const std::string log = infoLog(handle);
    if (log.empty()) return 0;
    cout << DEV << label << ": " << log << "\n";
    // The checks are case-sensitive; "Error" outranks "software" when a log holds both.
    if (log.find("Error") != std::string::npos) return -2;
    if (log.find("software") != std::string::npos) return -1;
    return 0;
}

std::unique_ptr<char[]> Shader::source(const OID& key) const {
    const char* path = tulve::tstring(getID().Get(key));
    cout << "Loading " << (path ? path : "") << "\n";
    std::unique_ptr<char[]> text = readFile(path);
    if (!text) {
        const std::string file = path ? path : "";
        const std::string why = file.empty() ? "it names no file" : unreadable(file);
        // The message tells apart a missing path, a file that unreadable() explains, and otherwise
        // an empty file.
        ResourceOrigins::error(getID(),
                               "Failed to load shader '" + file + "': " + (why.empty() ? "the file is empty" : why));
    }
    return text;
}

// A shader that did not compile counts as one that was not made.
bool Shader::compiled(unsigned handle) const {
    // A zero handle means the shader was never made, so the GL is not asked.
    if (handle == 0) return false;
    GLint status = GL_FALSE;
    QENglGetShaderiv(handle, GL_COMPILE_STATUS, &status);
    return status == GL_TRUE;
}

bool Shader::linked() const {
    if (m_program == 0) return false;
    GLint status = GL_FALSE;
    QENglGetProgramiv(m_program, GL_LINK_STATUS, &status);
    return status == GL_TRUE;
}

void Shader::reportLink() const {
    cout << ERR << "Failed to link shader\n";
    // -1 adds a warning, -2 an error line; 0 adds nothing beyond the log.
    const int result = logInfo(m_program, "Shader Program");
    if (result == -1) cout << WARN << "Shader too large to run in hardware\n";
    if (result < -1) cout << ERR << "Some random error\n";
}

bool Shader::loadShader() {
    if (!s_available) return false;
    // Watching starts before the texts are read, whether or not the reads succeed.
    watchFiles();
    m_vertexText = source(ix::vert);
    // A missing vertex text stops here, before the fragment file is read, so each attempt reports
    // one failed file.
    if (!m_vertexText) return false;
    m_fragmentText = source(ix::frag);
    if (!m_fragmentText) return false;
    return build();
}

void Shader::watchFiles() {
    for (const OID& key : {ix::vert, ix::frag}) {
        const char* path = tulve::tstring(getID().Get(key));
        // A null path is not watched; the callback hands FileWatch reload's message.
        if (path) FileWatch::watch(path, this, [this] { return reload(); });
    }
}

std::string Shader::reload() {
    const auto read = [this](const OID& key) { return readFile(tulve::tstring(getID().Get(key))); };
    std::unique_ptr<char[]> vertex = read(ix::vert), fragment = read(ix::frag);
    // Both texts are read before either is swapped in, so one unreadable file leaves both old
    // texts in place.
    if (!vertex || !fragment) return "it cannot be read; the old program stays";
    std::swap(m_vertexText, vertex);
    std::swap(m_fragmentText, fragment);
    // Not built yet, or gone with its GL context: the next bind builds from the new texts.
    if (!m_tried || !s_available) return "";
    // compileAndLink overwrites the three handles, so the working program's handles are saved to
    // restore on failure.
    const unsigned old[] = {m_vertex, m_fragment, m_program};
    compileAndLink();
    const std::string why = refusal();
    if (!why.empty()) {
        // deleteProgram removes the new handles; the swaps put the old texts back, because vertex
        // and fragment now hold them.
        deleteProgram();
        m_vertex = old[0], m_fragment = old[1], m_program = old[2];
        std::swap(m_vertexText, vertex);
        std::swap(m_fragmentText, fragment);
        return why + "; the old program stays";
    }
    deleteHandles(old[0], old[1], old[2]);
    // Locations belong to a program: the new one's are looked up afresh.
    forgetVariables();
    findTangent();
    // m_valid is set even when the first build failed, so a successful reload makes such a shader
    // usable.
    m_valid = true;
    if (s_current == this) s_current = nullptr;
    return "";
}

// The first failure wins, in the order vertex, fragment, link, and only the first line of its log
// is given.
std::string Shader::refusal() const {
    if (!compiled(m_vertex)) return "the vertex shader does not compile: " + firstLine(infoLog(m_vertex));
    if (!compiled(m_fragment)) return "the fragment shader does not compile: " + firstLine(infoLog(m_fragment));
    if (!linked()) return "the program does not link: " + firstLine(infoLog(m_program));
    return "";
}

// Callers must have deleted or saved any previous handles. Compile and link status is not checked
// here; compiled and linked read it afterwards.
void Shader::compileAndLink() {
    m_vertex = QENglCreateShader(GL_VERTEX_SHADER);
    m_fragment = QENglCreateShader(GL_FRAGMENT_SHADER);
    const char* texts[] = {m_vertexText.get(), m_fragmentText.get()};
    QENglShaderSource(m_vertex, 1, &texts[0], nullptr);
    QENglShaderSource(m_fragment, 1, &texts[1], nullptr);
    QENglCompileShader(m_vertex);
    QENglCompileShader(m_fragment);
    m_program = QENglCreateProgram();
    QENglAttachShader(m_program, m_vertex);
    QENglAttachShader(m_program, m_fragment);
    QENglLinkProgram(m_program);
}

bool Shader::build() {
    compileAndLink();
    // Both compile logs are written before anything is decided, so one failed build shows every
    // error at once.
    const bool vertexMade = compiled(m_vertex), fragmentMade = compiled(m_fragment);
    if (!vertexMade) {
        cout << ERR << "Failed to compile vertex shader\n";
        logInfo(m_vertex, "Vertex shader");
    }
    if (!fragmentMade) {
        cout << ERR << "Failed to compile fragment shader\n";
        logInfo(m_fragment, "Fragment shader");
    }
    // A program of shaders that did not compile cannot link either; their messages say why.
    if (m_program == 0 || (vertexMade && fragmentMade && !linked())) {
        reportLink();
        return false;
    }
    if (!vertexMade || !fragmentMade) return false;
    findTangent();
    return true;
}

// Model drawing feeds the tangent stream only to programs that have the attribute.
void Shader::findTangent() {
    // The GL gives -1 when the program has no active attribute of that name.
    const int l = QENglGetAttribLocation(m_program, "tangent");
    m_tangent = l >= 0;
    cout << DEV << "Detected 'tangent' variable at " << static_cast<unsigned>(l) << "\n";
    cout << DEV << "program " << m_program << "\n";
    if (!m_tangent) return;
    // Binding an attribute location takes effect only at the program's next link; it asks that
    // tangent stay at the location it has now.
    QENglBindAttribLocation(m_program, static_cast<GLuint>(l), "tangent");
    // Storing it here means getVar("tangent") needs no GL lookup.
    store("tangent", Variable::ATTRIBUTE, l);
}

bool Shader::load() {
    // The warning does not stop the attempt; loadShader then returns false.
    if (!s_available) cout << WARN << "Shaders not supported!\n";
    // When disabled, m_tried is not set, so a bind after shaders are enabled again still builds
    // the program.
    if (!enabled()) {
        m_valid = false;
        return false;
    }
    m_valid = loadShader();
    m_tried = true;
    return m_valid;
}

// Variables ----------------------------------------------------------------

void Shader::store(const char* name, int kind, int location) {
    // The Variable lives on the heap, its pointer kept in m_variables; forgetVariables frees it.
    m_variables.Set(nameKey(name), OID(static_cast<void*>(new Variable{kind, location})));
}

// Uniforms are tried first, then attributes: a name the program uses as both is stored as a
// uniform.
int Shader::addVariable(const char* name) {
    if (!m_valid) return -1;
    int l = QENglGetUniformLocation(m_program, name);
    if (l >= 0) {
        cout << DBG << "Uniform Variable '" << name << "' at " << l << "\n";
        store(name, Variable::UNIFORM, l);
        return l;
    }
    // A name the program lacks is not stored, so the next look-up asks the GL again.
    l = QENglGetAttribLocation(m_program, name);
    if (l < 0) return -1;
    store(name, Variable::ATTRIBUTE, l);
    cout << DBG << "Varying Variable '" << name << "' at " << l << "\n";
    return l;
}

const Shader::Variable* Shader::getVar(const char* name) {
    const OID key = nameKey(name);
    // Only a Null entry triggers a lookup. When addVariable stores nothing (the name is absent or
    // the program invalid), the result is null.
    if (m_variables.Get(key) == tulve::Null) addVariable(name);
    return static_cast<const Variable*>(m_variables.Get(key).toPointer());
}

void Shader::setInteger(const Variable& variable, int v) const {
    if (variable.kind == Variable::UNIFORM) {
        // glUniform writes to the program currently in use, so uniforms must be set after this
        // shader's bind.
        QENglUniform1i(variable.location, v);
    } else {
        cout << WARN << INTEGER_ATTRIBUTE;
    }
}

void Shader::setVariable(const char* name, int v) {
    if (!m_valid) return;
    if (const Variable* variable = getVar(name)) setInteger(*variable, v);
}

void Shader::setVariable(const char* name, float x) {
    if (!m_valid) return;
    const Variable* v = getVar(name);
    if (!v) return;
    if (v->kind == Variable::UNIFORM) {
        QENglUniform1f(v->location, x);
    } else {
        // An attribute gets a constant value for every vertex, used where no attribute array is
        // enabled for it.
        QENglVertexAttrib1f(v->location, x);
    }
}

void Shader::setVariable(const char* name, float x, float y) {
    if (!m_valid) return;
    const Variable* v = getVar(name);
    if (!v) return;
    if (v->kind == Variable::UNIFORM) {
        QENglUniform2f(v->location, x, y);
    } else {
        QENglVertexAttrib2f(v->location, x, y);
    }
}

void Shader::setVariable(const char* name, float x, float y, float z) {
    if (!m_valid) return;
    const Variable* v = getVar(name);
    if (!v) return;
    if (v->kind == Variable::UNIFORM) {
        QENglUniform3f(v->location, x, y, z);
    } else {
        QENglVertexAttrib3f(v->location, x, y, z);
    }
}

void Shader::setVariable(const char* name, float x, float y, float z, float w) {
    if (!m_valid) return;
    const Variable* v = getVar(name);
    if (!v) return;
    if (v->kind == Variable::UNIFORM) {
        QENglUniform4f(v->location, x, y, z, w);
    } else {
        QENglVertexAttrib4f(v->location, x, y, z, w);
    }
}

void Shader::setVariable(const char* name, const Vector3D& v) { setVariable(name, v.x, v.y, v.z); }

void Shader::attribPointer(const char* name, int size, unsigned type, unsigned char normalized, int stride,
                           const void* pointer) {
    if (!m_valid) return;
    if (const Variable* v = getVar(name)) {
        QENglVertexAttribPointer(static_cast<GLuint>(v->location), size, type, normalized, stride, pointer);
    }
}

void Shader::enableAttribArray(const char* name) {
    if (!m_valid) return;
    const Variable* v = getVar(name);
    // Only attributes have arrays; a uniform of that name is ignored.
    if (v && v->kind == Variable::ATTRIBUTE) QENglEnableVertexAttribArray(static_cast<GLuint>(v->location));
}

void Shader::disableAttribArray(const char* name) {
    if (!m_valid) return;
    const Variable* v = getVar(name);
    if (v && v->kind == Variable::ATTRIBUTE) QENglDisableVertexAttribArray(static_cast<GLuint>(v->location));
}

OID Shader::textures() const { return getID().Get(ix::textures); }

void Shader::addTexture(const char* name, Texture* t) {
    if (!m_valid || !t || !getVar(name)) return;
    // The texture's object is stored under the sampler's name, so adding a second texture under
    // the same name replaces the first.
    textures().Set(nameKey(name), t->getID());
}

// Binding ------------------------------------------------------------------

void Shader::bind() {
    if (!enabled()) return;
    // Only the first bind builds: after releaseGL it compiles the texts already held, otherwise it
    // reads the files. A failed build is not retried, because m_tried stays true.
    if (!m_valid && s_available && !m_tried) {
        m_valid = m_rebuild ? build() : loadShader();
        m_tried = true;
        m_rebuild = false;
    }
    if (!m_valid) return;
    QENglUseProgram(m_program);
    bindTextures();
    // s_current changes only when the program is really in use; a disabled or broken shader leaves
    // it as it was.
    s_current = this;
}

// One unit a texture, in the object's order; a texture is bound whether or not the program uses its name.
void Shader::bindTextures() {
    // Every key takes the next unit, whether or not it holds a texture, so keys diffuse and normal
    // get units 0 and 1 and sampler normal is set to 1.
    int unit = 0;
    const OID listed = textures();
    for (const OID& key : attributeKeys(listed)) {
        char name[NAME_LENGTH];
        // A name of more than 31 characters is cut to fit, and the cut name is what is looked up.
        key.ToString(name, sizeof name);
        if (const Variable* v = getVar(name)) setInteger(*v, unit);
        if (Texture* t = Resource::convert<Texture>(listed.Get(key))) t->bind(unit);
        ++unit;
    }
}

void Shader::unbind() {
    if (s_available && enabled()) {
        QENglUseProgram(0);
        const OID listed = textures();
        for (const OID& key : attributeKeys(listed)) {
            if (Texture* t = Resource::convert<Texture>(listed.Get(key))) t->unbind();
        }
    }
    // s_current is cleared even when shaders are disabled or unsupported.
    s_current = nullptr;
}

} // namespace qen
