// Hands the fragment stage the vertex's position in the model, to colour by.
varying vec3 place;

void main() {
    place = gl_Vertex.xyz;
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_Position = ftransform();
}
