#include "index.h"

namespace qen {

namespace ix {

tulve::OID material;
tulve::OID materials;
tulve::OID model;
tulve::OID models;
tulve::OID animationset;
tulve::OID animations;
tulve::OID animated;
tulve::OID animation;
tulve::OID transformed;
tulve::OID meshes;
tulve::OID root;
tulve::OID bones;
tulve::OID animset;
tulve::OID start;
tulve::OID end;
tulve::OID fps;
tulve::OID loop;
tulve::OID next;
tulve::OID solid;
tulve::OID x;
tulve::OID y;
tulve::OID z;
tulve::OID w;
tulve::OID r;
tulve::OID g;
tulve::OID b;
tulve::OID a;
tulve::OID sx;
tulve::OID sy;
tulve::OID sz;
tulve::OID pitch;
tulve::OID yaw;
tulve::OID roll;
tulve::OID console;
tulve::OID lines;
tulve::OID ambient;
tulve::OID specular;
tulve::OID diffuse;
tulve::OID directional;
tulve::OID linear;
tulve::OID quadratic;
tulve::OID enabled;
tulve::OID lights;
tulve::OID visible;
tulve::OID showdebug;
tulve::OID font;
tulve::OID bgcolour;
tulve::OID text;
tulve::OID size;
tulve::OID name;
tulve::OID bold;
tulve::OID fonts;
tulve::OID shininess;
tulve::OID shader;
tulve::OID texture;
tulve::OID textures;
tulve::OID clamp;
tulve::OID filename;
tulve::OID mipmap;
tulve::OID objects;
tulve::OID world;
tulve::OID positionvar;
tulve::OID rate;
tulve::OID life;
tulve::OID particles;
tulve::OID primitive;
tulve::OID primitives;
tulve::OID width;
tulve::OID height;
tulve::OID depth;
tulve::OID radius;
tulve::OID attenuation;
tulve::OID volume;
tulve::OID sounds;
tulve::OID playing;
tulve::OID sound;
tulve::OID velocity;
tulve::OID sprite;
tulve::OID sprites;
tulve::OID frame;
tulve::OID music;
tulve::OID number;
tulve::OID velocityvar;
tulve::OID growth;
tulve::OID growthvar;
tulve::OID endsize;
tulve::OID endsizevar;
tulve::OID startsize;
tulve::OID startsizevar;
tulve::OID lifevar;
tulve::OID fade;
tulve::OID fadevar;
tulve::OID startcolour;
tulve::OID startcolourvar;
tulve::OID endcolour;
tulve::OID endcolourvar;
tulve::OID acceleration;
tulve::OID accelerationvar;
tulve::OID resources;
tulve::OID vert;
tulve::OID frag;
tulve::OID shaders;
tulve::OID left;
tulve::OID right;
tulve::OID top;
tulve::OID bottom;
tulve::OID front;
tulve::OID back;
tulve::OID skybox;
tulve::OID skyboxes;
tulve::OID cur;
tulve::OID frames;
tulve::OID columns;
tulve::OID rows;
tulve::OID billboard;
tulve::OID distance;
tulve::OID atmosphere;
tulve::OID density;
tulve::OID cameras;
tulve::OID fov;
tulve::OID far;
tulve::OID near;
tulve::OID running;
tulve::OID flipped;
tulve::OID keyboard;
tulve::OID keys;
tulve::OID commands;
tulve::OID lighting;
tulve::OID smooth;
tulve::OID mouse;
tulve::OID deltax;
tulve::OID deltay;
tulve::OID buttons;
tulve::OID cursor;
tulve::OID colour;
tulve::OID window;
tulve::OID cube;
tulve::OID deltaz;
tulve::OID scenes;
tulve::OID instances;
tulve::OID resolutions;
tulve::OID clearcolour;
tulve::OID colourdepth;
tulve::OID depthbuffer;
tulve::OID title;
tulve::OID fullscreen;
tulve::OID movespeed;
tulve::OID paused;
tulve::OID server;
tulve::OID blending;
tulve::OID resistance;
tulve::OID resistancevar;
tulve::OID axes;
tulve::OID compress;
tulve::OID controls;
tulve::OID scale;
tulve::OID value;
tulve::OID deadzone;
tulve::OID invert;
tulve::OID keep;
tulve::OID flipv;
tulve::OID fliph;
tulve::OID tint;

} // namespace ix

void createIndices() {
    // The order fixes the serial numbers of the new names.
    struct Name {
        tulve::OID* id;
        const char* text;
    };
    const Name NAMES[] = {
        {&ix::material, "material"}, {&ix::materials, "materials"}, {&ix::model, "model"}, {&ix::models, "models"},
        {&ix::animationset, "animationset"}, {&ix::animations, "animations"}, {&ix::animated, "animated"},
        {&ix::animation, "animation"}, {&ix::transformed, "transformed"}, {&ix::meshes, "meshes"},
        {&ix::root, "root"}, {&ix::bones, "bones"}, {&ix::animset, "animset"}, {&ix::start, "start"},
        {&ix::end, "end"}, {&ix::fps, "fps"}, {&ix::loop, "loop"}, {&ix::next, "next"}, {&ix::solid, "solid"},
        {&ix::x, "x"}, {&ix::y, "y"}, {&ix::z, "z"}, {&ix::w, "w"}, {&ix::r, "r"}, {&ix::g, "g"}, {&ix::b, "b"},
        {&ix::a, "a"}, {&ix::sx, "sx"}, {&ix::sy, "sy"}, {&ix::sz, "sz"}, {&ix::pitch, "pitch"}, {&ix::yaw, "yaw"},
        {&ix::roll, "roll"}, {&ix::console, "console"}, {&ix::lines, "lines"}, {&ix::ambient, "ambient"},
        {&ix::specular, "specular"}, {&ix::diffuse, "diffuse"}, {&ix::directional, "directional"},
        {&ix::linear, "linear"}, {&ix::quadratic, "quadratic"}, {&ix::enabled, "enabled"}, {&ix::lights, "lights"},
        {&ix::visible, "visible"}, {&ix::showdebug, "showdebug"}, {&ix::font, "font"}, {&ix::bgcolour, "bgcolour"},
        {&ix::text, "text"}, {&ix::size, "size"}, {&ix::name, "name"}, {&ix::bold, "bold"}, {&ix::fonts, "fonts"},
        {&ix::shininess, "shininess"}, {&ix::shader, "shader"}, {&ix::texture, "texture"},
        {&ix::textures, "textures"}, {&ix::clamp, "clamp"}, {&ix::filename, "filename"}, {&ix::mipmap, "mipmap"},
        {&ix::objects, "objects"}, {&ix::world, "world"}, {&ix::positionvar, "positionvar"}, {&ix::rate, "rate"},
        {&ix::life, "life"}, {&ix::particles, "particles"}, {&ix::primitive, "primitive"},
        {&ix::primitives, "primitives"}, {&ix::width, "width"}, {&ix::height, "height"}, {&ix::depth, "depth"},
        {&ix::radius, "radius"}, {&ix::attenuation, "attenuation"}, {&ix::volume, "volume"},
        {&ix::sounds, "sounds"}, {&ix::playing, "playing"}, {&ix::sound, "sound"}, {&ix::velocity, "velocity"},
        {&ix::sprite, "sprite"}, {&ix::sprites, "sprites"}, {&ix::frame, "frame"}, {&ix::music, "music"},
        {&ix::number, "number"}, {&ix::velocityvar, "velocityvar"}, {&ix::growth, "growth"},
        {&ix::growthvar, "growthvar"}, {&ix::endsize, "endsize"}, {&ix::endsizevar, "endsizevar"},
        {&ix::startsize, "startsize"}, {&ix::startsizevar, "startsizevar"}, {&ix::lifevar, "lifevar"},
        {&ix::fade, "fade"}, {&ix::fadevar, "fadevar"}, {&ix::startcolour, "startcolour"},
        {&ix::startcolourvar, "startcolourvar"}, {&ix::endcolour, "endcolour"}, {&ix::endcolourvar, "endcolourvar"},
        {&ix::acceleration, "acceleration"}, {&ix::accelerationvar, "accelerationvar"},
        {&ix::resources, "resources"}, {&ix::vert, "vert"}, {&ix::frag, "frag"}, {&ix::shaders, "shaders"},
        {&ix::left, "left"}, {&ix::right, "right"}, {&ix::top, "top"}, {&ix::bottom, "bottom"},
        {&ix::front, "front"}, {&ix::back, "back"}, {&ix::skybox, "skybox"}, {&ix::skyboxes, "skyboxes"},
        {&ix::cur, "cur"}, {&ix::frames, "frames"}, {&ix::columns, "columns"}, {&ix::rows, "rows"},
        {&ix::billboard, "billboard"}, {&ix::distance, "distance"}, {&ix::atmosphere, "atmosphere"},
        {&ix::density, "density"}, {&ix::cameras, "cameras"}, {&ix::fov, "fov"}, {&ix::far, "far"},
        {&ix::near, "near"}, {&ix::running, "running"}, {&ix::flipped, "flipped"}, {&ix::keyboard, "keyboard"},
        {&ix::keys, "keys"}, {&ix::commands, "commands"}, {&ix::lighting, "lighting"}, {&ix::smooth, "smooth"},
        {&ix::mouse, "mouse"}, {&ix::deltax, "deltax"}, {&ix::deltay, "deltay"}, {&ix::buttons, "buttons"},
        {&ix::cursor, "cursor"}, {&ix::colour, "colour"}, {&ix::window, "window"}, {&ix::cube, "cube"},
        {&ix::deltaz, "deltaz"}, {&ix::scenes, "scenes"}, {&ix::instances, "instances"},
        {&ix::resolutions, "resolutions"}, {&ix::clearcolour, "clearcolour"}, {&ix::colourdepth, "colourdepth"},
        {&ix::depthbuffer, "depthbuffer"}, {&ix::title, "title"}, {&ix::fullscreen, "fullscreen"},
        {&ix::movespeed, "movespeed"}, {&ix::paused, "paused"}, {&ix::blending, "blending"},
        {&ix::resistance, "resistance"}, {&ix::resistancevar, "resistancevar"}, {&ix::axes, "axes"},
        {&ix::compress, "compress"}, {&ix::controls, "controls"}, {&ix::scale, "scale"}, {&ix::value, "value"},
        {&ix::deadzone, "deadzone"}, {&ix::invert, "invert"}, {&ix::keep, "keep"}, {&ix::flipv, "flipv"},
        {&ix::fliph, "fliph"}, {&ix::tint, "tint"}, {&ix::server, "server"},
    };
    for (const Name& n : NAMES) *n.id = tulve::OID(n.text);
}

} // namespace qen
