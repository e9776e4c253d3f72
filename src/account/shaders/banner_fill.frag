#version 440
// The banner's card: a diagonal blend of two colours with a picture laid over it, cut to a
// rounded rectangle with a one-pixel soft edge. All in item pixels.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 size;
    float radius;
    vec4 startColor;
    vec4 endColor;
    vec4 markRect;
    float markOpacity;
};
layout(binding = 1) uniform sampler2D mark;

float roundedRectDistance(vec2 p, vec2 halfSize, float r)
{
    vec2 q = abs(p) - (halfSize - vec2(r));
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}

void main()
{
    vec2 p = qt_TexCoord0 * size;
    float t = clamp(dot(p, size) / max(dot(size, size), 0.001), 0.0, 1.0);
    vec4 color = mix(startColor, endColor, t);
    vec2 m = (p - markRect.xy) / max(markRect.zw, vec2(0.001));
    if (m.x >= 0.0 && m.y >= 0.0 && m.x <= 1.0 && m.y <= 1.0) {
        vec4 over = texture(mark, m) * markOpacity;
        color = over + color * (1.0 - over.a);
    }
    vec2 halfSize = size * 0.5;
    float r = min(radius, min(halfSize.x, halfSize.y));
    float coverage = clamp(0.5 - roundedRectDistance(p - halfSize, halfSize, r), 0.0, 1.0);
    fragColor = color * coverage * qt_Opacity;
}
