// Sprite vertex program: the sprite renderer's vertices already hold clip-space positions, so
// they pass through unchanged with their colour and texture coordinates.
struct VS_OUTPUT {
    float4 position : POSITION;
    float4 color : COLOR0;
    float2 uv : TEXCOORD0;
};

VS_OUTPUT main(float4 position : POSITION, float4 color : COLOR0, float2 uv : TEXCOORD0) {
    VS_OUTPUT o;
    o.position = float4(position.xy, 0.0, 1.0);
    o.color = color;
    o.uv = uv;
    return o;
}
