#version 440
// Two colours blended along the line from start to end (in the item's pixels).
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 size;
    vec2 start;
    vec2 end;
    vec4 startColor;
    vec4 endColor;
};

void main()
{
    vec2 line = end - start;
    float t = clamp(dot(qt_TexCoord0 * size - start, line) / max(dot(line, line), 0.001), 0.0, 1.0);
    fragColor = mix(startColor, endColor, t) * qt_Opacity;
}
