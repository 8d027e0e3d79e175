// Diagonal stripes of two colours across the model, mixed with its texture.
uniform sampler2D picture;
varying vec3 place;

void main() {
    float band = step(0.5, fract((place.x + place.y) * 3.0));
    vec3 stripes = mix(vec3(0.95, 0.75, 0.2), vec3(0.2, 0.35, 0.8), band);
    vec3 texel = texture2D(picture, gl_TexCoord[0].st).rgb;
    gl_FragColor = vec4(stripes * (0.5 + 0.5 * texel), 1.0);
}
