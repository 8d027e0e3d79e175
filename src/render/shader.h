// A GLSL program named by a shader object's vert and frag files, built the first time it is
// bound. Binding also binds the textures listed in the object's textures, one unit each, and
// points the sampler of the same name at that unit. Variables are looked up by name once and
// their locations kept.
#pragma once

#include <memory>
#include <string>

#include "src/world/resource.h"
#include "src/world/vector3d.h"

namespace qen {

class Texture;

class Shader : public Resource {
public:
    explicit Shader(const tulve::OID& object);
    ~Shader() override;

    // What a name in the program is, and where.
    struct Variable {
        enum Kind { UNIFORM = 1, ATTRIBUTE = 2 };
        int kind;
        int location;
    };

    static tulve::OID location();
    // Fetches the GL entry points; makes QEN.shaders and the settings QEN.shader (enabled True).
    static void initialise();
    static void finalise() {}
    // The global switch, QEN.shader.enabled.
    static bool enabled();
    static void enabled(bool on);

    // The file's text, NUL-terminated; none when the path is null or the file missing or empty.
    static std::unique_ptr<char[]> readFile(const char* path);
    // Writes the handle's info log; -2 when it reports an error, -1 a fall-back to software, else 0.
    int logInfo(unsigned handle, const char* label) const;
    // Reads the vert and frag files and builds the program from them.
    bool loadShader();
    bool load();
    // Reads the changed vert and frag files again and builds the program from them; empty when
    // that worked (everything that uses the shader runs the new program), else why not, and the
    // old program stays.
    std::string reload();
    // Deletes the program; the next bind builds it again from the texts already read.
    void releaseGL() override;

    // The location of a name, looked up and kept; -1 when the program has no such variable.
    int addVariable(const char* name);
    const Variable* getVar(const char* name);
    void setVariable(const char* name, int v);
    void setVariable(const char* name, float x);
    void setVariable(const char* name, float x, float y);
    void setVariable(const char* name, float x, float y, float z);
    void setVariable(const char* name, float x, float y, float z, float w);
    void setVariable(const char* name, const Vector3D& v);
    void attribPointer(const char* name, int size, unsigned type, unsigned char normalized, int stride,
                       const void* pointer);
    void enableAttribArray(const char* name);
    void disableAttribArray(const char* name);
    // Lists t under the sampler name, when the program has that variable.
    void addTexture(const char* name, Texture* t);

    void bind();
    void unbind();

    bool valid() const { return m_valid; }
    bool tangent() const { return m_tangent; }
    unsigned program() const { return m_program; }

    // The shader bound last; null when none is.
    static Shader* s_current;
    // Whether the GL can run shaders at all.
    static bool s_available;

private:
    std::unique_ptr<char[]> source(const tulve::OID& key) const;
    // Compiles and links the texts read last.
    bool build();
    void compileAndLink();
    // Why the program compileAndLink made cannot run, from the GL's log; empty when it can.
    std::string refusal() const;
    std::string infoLog(unsigned handle) const;
    void watchFiles();
    void forgetVariables();
    void deleteProgram();
    bool compiled(unsigned handle) const;
    bool linked() const;
    void reportLink() const;
    void findTangent();
    void store(const char* name, int kind, int location);
    // The uniform gets the integer; an attribute cannot.
    void setInteger(const Variable& variable, int v) const;
    void bindTextures();
    tulve::OID textures() const;

    unsigned m_vertex = 0;
    unsigned m_fragment = 0;
    unsigned m_program = 0;
    bool m_valid = false;
    bool m_tried = false;
    bool m_tangent = false;
    bool m_rebuild = false; // the program went with a GL context: its texts build it again
    tulve::OID m_variables;
    std::unique_ptr<char[]> m_vertexText, m_fragmentText;
};

} // namespace qen
