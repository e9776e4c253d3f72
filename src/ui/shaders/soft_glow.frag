#version 440
// A glow around a rounded rectangle inset by glowRadius on every side, fading to nothing at
// the item's edge.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 size;
    float glowRadius;
    float cornerRadius;
    vec4 color;
};

float roundedRectDistance(vec2 p, vec2 halfSize, float r)
{
    vec2 q = abs(p) - (halfSize - vec2(r));
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}

void main()
{
    vec2 halfSize = size * 0.5 - vec2(glowRadius);
    float r = clamp(cornerRadius - glowRadius, 0.0, min(halfSize.x, halfSize.y));
    float d = roundedRectDistance(qt_TexCoord0 * size - size * 0.5, halfSize, r);
    float t = clamp(d / max(glowRadius, 0.001), 0.0, 1.0);
    float falloff = (1.0 - t) * (1.0 - t);
    fragColor = color * falloff * qt_Opacity;
}
