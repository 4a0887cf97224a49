/*
 * Draws a DrawList with OpenGL, one instanced call per batch, into the window or into a texture.
 * The constructor builds the programs and uploads each mesh at each detail level; after that a
 * draw only streams instance data. Draw and DrawPicture both end in DrawInto, which chooses the
 * target, sets the uniforms, uploads the instances and walks the batches in the same order as the
 * upload. SetPath only records the sample count and shading, which the next draw picks up. The
 * same GL context must be current from construction to destruction.
 */
#include "platform/render/SceneRenderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "platform/core/Scene.h"
#include "platform/log/Log.h"

namespace fm {

static_assert(sizeof(GLuint) == sizeof(unsigned) && sizeof(GLint) == sizeof(int),
              "GL names are kept as plain integers in the header");

namespace {

// One source, three programs (a header defines PLAIN and SHADOW): the full shading lights
// per pixel, the plain one per vertex without the rim and the highlight, and blob shadows
// have their own. A program per kind keeps branches out of the pixels, and the plain one
// interpolates two values instead of five.
const char* kVertexShader = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 iModel0;
layout(location = 3) in vec4 iModel1;
layout(location = 4) in vec4 iModel2;
layout(location = 5) in vec4 iModel3;
layout(location = 6) in vec4 iColor;
layout(location = 7) in vec4 iEmissive;
uniform mat4 uViewProj;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uSky;
uniform vec3 uGround;
out vec3 vNormal;
out vec3 vWorld;
out vec3 vLocal;
out vec4 vColor;
out vec3 vEmissive;
void main() {
  mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
  vec4 world = model * vec4(aPos, 1.0);
  // The cofactor matrix: inverse-transpose up to scale, right under non-uniform scale.
  mat3 m = mat3(model);
  vec3 n = cross(m[1], m[2]) * aNormal.x + cross(m[2], m[0]) * aNormal.y +
           cross(m[0], m[1]) * aNormal.z;
  vNormal = dot(m[0], cross(m[1], m[2])) < 0.0 ? -n : n;
  vWorld = world.xyz;
  vLocal = aPos;
  vColor = iColor;
  vEmissive = iEmissive.rgb;
#if PLAIN
  vec3 nn = normalize(vNormal);
  float wrap = clamp((dot(nn, -normalize(uLightDir)) + 0.35) / 1.35, 0.0, 1.0);
  vec3 ambient = mix(uGround, uSky, nn.y * 0.5 + 0.5);
  vColor.rgb = iColor.rgb * (ambient + uLightColor * wrap * 0.8) + iEmissive.rgb;
#endif
  gl_Position = uViewProj * world;
}
)";

// Fog rises linearly from uFog.x to uFog.y: with start 20 and end 60, a distance of 30 gives 0.25,
// and uFog.z of 0 switches it off. It tints lit surfaces but fades shadows out through their
// alpha. A shadow is full within 1.25 local units of its centre (r = 0.25) and gone at 5. The
// wrapped diffuse is 1 facing the light, about 0.26 side-on (0.35 / 1.35) and 0 from a cosine of
// -0.35 down; the plain vertex path repeats this formula and the ambient one, so change both
// together.
const char* kFragmentShader = R"(
in vec3 vNormal;
in vec3 vWorld;
in vec3 vLocal;
in vec4 vColor;
in vec3 vEmissive;
uniform vec3 uEye;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uSky;
uniform vec3 uGround;
uniform vec3 uFogColor;
uniform vec3 uFog;  // start, end, on
out vec4 oColor;
void main() {
  float dist = length(vWorld - uEye);
  float fog = uFog.z * clamp((dist - uFog.x) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0);
#if SHADOW
  float r = length(vLocal.xz) / 5.0;
  float a = vColor.a * (1.0 - smoothstep(0.25, 1.0, r)) * (1.0 - fog);
  oColor = vec4(0.0, 0.0, 0.0, a);
#else
#if PLAIN
  vec3 c = vColor.rgb;
#else
  vec3 n = normalize(vNormal);
  vec3 l = -normalize(uLightDir);
  // Wrapped diffuse keeps the dark side soft; the hemisphere term tints by facing.
  float wrap = clamp((dot(n, l) + 0.35) / 1.35, 0.0, 1.0);
  vec3 ambient = mix(uGround, uSky, n.y * 0.5 + 0.5);
  vec3 v = normalize(uEye - vWorld);
  float rim = pow(1.0 - clamp(dot(n, v), 0.0, 1.0), 3.0) * 0.12;
  vec3 h = normalize(l + v);
  float shine = pow(clamp(dot(n, h), 0.0, 1.0), 32.0) * 0.12;
  vec3 c = vColor.rgb * (ambient + uLightColor * wrap * 0.8) + (rim + shine) * uLightColor;
  c += vEmissive;
#endif
  oColor = vec4(mix(c, uFogColor, fog), vColor.a);
#endif
}
)";

// A failed compile or link: the object is deleted and its info log is the exception's text.
template <class GetLog, class Delete>
void ThrowUnlessBuilt(GLuint id, GLint ok, GetLog getLog, Delete remove, const char* what) {
  if (ok) return;
  char log[2048];
  // The log has to be read before the object is deleted. One longer than the buffer is cut short,
  // still with its terminating zero.
  getLog(id, sizeof log, nullptr, log);
  remove(id);
  throw std::runtime_error(std::string(what) + ": " + log);
}

GLuint Compile(GLenum type, const char* header, const char* src) {
  GLuint s = glCreateShader(type);
  // The header goes first because GLSL allows nothing but comments and white space before
  // #version.
  const char* parts[] = {header, src};
  glShaderSource(s, 2, parts, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  ThrowUnlessBuilt(s, ok, glGetShaderInfoLog, glDeleteShader, "shader");
  return s;
}

// Returns a program the caller owns, or throws with nothing left behind: a failed fragment compile
// deletes the vertex shader, and a failed link deletes the program.
GLuint Link(const char* header, const char* vs, const char* fs) {
  GLuint v = Compile(GL_VERTEX_SHADER, header, vs);
  GLuint f = 0;
  try {
    f = Compile(GL_FRAGMENT_SHADER, header, fs);
  } catch (...) {
    glDeleteShader(v);
    throw;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  // Shaders still attached are only marked for deletion here and go when the program does.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  ThrowUnlessBuilt(p, ok, glGetProgramInfoLog, glDeleteProgram, "shader link");
  return p;
}

// Coarse meshes serve units, which are small on a phone screen: a thousand of them must stay
// cheap even on a software rasteriser.
MeshData RenderMesh(PrimitiveMesh m, Detail level) {
  // Only the round meshes differ by level. The others fall to the default case and are the same at
  // both, so a batch may ask for either level of any mesh.
  bool fine = level == Detail::Fine;
  switch (m) {
    case PrimitiveMesh::Sphere:
      return fine ? MakeSphere(20, 12) : MakeSphere(10, 6);
    case PrimitiveMesh::Cylinder:
      return MakeCylinder(fine ? 20 : 10);
    case PrimitiveMesh::Capsule:
      return fine ? MakeCapsule(20, 4) : MakeCapsule(10, 2);
    default:
      return MakePrimitive(m);
  }
}

Vec3 Rgb(const Color& c) {
  return Vec3(c.r, c.g, c.b);
}

}  // namespace

SceneRenderer::SceneRenderer() {
  // The position here is also the index into programs_, which DrawInto picks from with kFull,
  // kPlain and kShadow, so the order must agree with those constants.
  const char* headers[kProgramCount] = {
      "#version 330 core\n#define PLAIN 0\n#define SHADOW 0\n",
      "#version 330 core\n#define PLAIN 1\n#define SHADOW 0\n",
      "#version 330 core\n#define PLAIN 0\n#define SHADOW 1\n",
  };
  for (int i = 0; i < kProgramCount; ++i) {
    Program& p = programs_[i];
    p.Id = Link(headers[i], kVertexShader, kFragmentShader);
    // A uniform that a program doesn't use has location -1, and glUniform calls ignore that.
    // SetUniforms can therefore set the same eight on each program, though the shadow one needs no
    // light.
    p.ViewProj = glGetUniformLocation(p.Id, "uViewProj");
    p.Eye = glGetUniformLocation(p.Id, "uEye");
    p.LightDir = glGetUniformLocation(p.Id, "uLightDir");
    p.LightColor = glGetUniformLocation(p.Id, "uLightColor");
    p.Sky = glGetUniformLocation(p.Id, "uSky");
    p.Ground = glGetUniformLocation(p.Id, "uGround");
    p.FogColor = glGetUniformLocation(p.Id, "uFogColor");
    p.Fog = glGetUniformLocation(p.Id, "uFog");
  }
  glGenBuffers(1, &instanceVbo_);
  for (int i = 0; i < DrawList::kMeshCount; ++i)
    for (int d = 0; d < DrawList::kDetailCount; ++d)
      Upload(meshes_[i][d], RenderMesh(PrimitiveMesh(i), Detail(d)));
}

SceneRenderer::~SceneRenderer() {
  // These are plain GL names, so the context that made them must still be current.
  ReleaseMultisampled();
  for (auto& levels : meshes_)
    for (auto& m : levels) {
      glDeleteVertexArrays(1, &m.Vao);
      glDeleteBuffers(1, &m.Vbo);
      glDeleteBuffers(1, &m.Ebo);
    }
  glDeleteBuffers(1, &instanceVbo_);
  for (Program& p : programs_) glDeleteProgram(p.Id);
}

int SceneRenderer::MaxSamples() {
  // Stays 0 if the query writes nothing, which callers take as no multisampling.
  GLint n = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &n);
  return n;
}

void SceneRenderer::SetPath(int msaa, bool plainShading) {
  // No GL work here: BindMultisampled sees that the sample count differs from fboSamples_ and
  // rebuilds at the next draw. With 0 the old framebuffer is kept but not used.
  msaa_ = std::max(0, msaa);
  plain_ = plainShading;
}

void SceneRenderer::ReleaseMultisampled() {
  if (fbo_) glDeleteFramebuffers(1, &fbo_);
  if (fboColor_) glDeleteRenderbuffers(1, &fboColor_);
  if (fboDepth_) glDeleteRenderbuffers(1, &fboDepth_);
  // Zeroed names make a second call do nothing, and they make BindMultisampled build afresh.
  fbo_ = fboColor_ = fboDepth_ = 0;
  fboWidth_ = fboHeight_ = fboSamples_ = 0;
}

// The window's own framebuffer has one sample: with MSAA the scene goes to a multisampled one
// of the window's size, resolved into the window's before the overlays.
bool SceneRenderer::BindMultisampled(int width, int height) {
  // Rebuilt only when the size or the sample count changes; otherwise the framebuffer of the last
  // frame is bound again.
  if (fbo_ && fboWidth_ == width && fboHeight_ == height && fboSamples_ == msaa_) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    return true;
  }
  ReleaseMultisampled();
  glGenFramebuffers(1, &fbo_);
  glGenRenderbuffers(1, &fboColor_);
  glGenRenderbuffers(1, &fboDepth_);
  glBindRenderbuffer(GL_RENDERBUFFER, fboColor_);
  // Renderbuffers will do because the result is only blitted, not sampled. Colour and depth must
  // have the same number of samples or the framebuffer is incomplete.
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, msaa_, GL_RGBA8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, fboDepth_);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, msaa_, GL_DEPTH_COMPONENT24, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, fboColor_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, fboDepth_);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    // Plain edges rather than no picture.
    Log::Warning("render: no ", msaa_, "x multisampled framebuffer: MSAA off");
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ReleaseMultisampled();
    // Keeps later frames from trying and warning again, until SetPath asks for samples once more.
    msaa_ = 0;
    return false;
  }
  fboWidth_ = width;
  fboHeight_ = height;
  fboSamples_ = msaa_;
  return true;
}

// Interleaves position and normal as six floats, 24 bytes a vertex with the normal at byte 12.
// There must be a normal for each position, as both are read with one index.
void SceneRenderer::Upload(MeshBuffers& m, const MeshData& d) {
  std::vector<float> v;
  v.reserve(d.Positions.size() * 6);
  for (std::size_t i = 0; i < d.Positions.size(); ++i) {
    const auto &p = d.Positions[i], &n = d.Normals[i];
    v.insert(v.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
  }
  glGenVertexArrays(1, &m.Vao);
  glGenBuffers(1, &m.Vbo);
  glGenBuffers(1, &m.Ebo);
  glBindVertexArray(m.Vao);
  glBindBuffer(GL_ARRAY_BUFFER, m.Vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(),
               GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                        reinterpret_cast<void*>(3 * sizeof(float)));
  // The index buffer binding is stored in the vertex array, so it has to be made while m.Vao is
  // bound; DrawInto then needs only the vertex array to find its indices.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.Ebo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER,
               static_cast<GLsizeiptr>(d.Indices.size() * sizeof(uint32_t)), d.Indices.data(),
               GL_STATIC_DRAW);
  // Attributes 2 to 7 are the model matrix's four columns, the colour and the emissive, and the
  // divisor of 1 moves them on once per instance. Their pointers aren't set here, because the
  // offset into the instance buffer changes with each batch.
  for (GLuint a = 2; a <= 7; ++a) {
    glEnableVertexAttribArray(a);
    glVertexAttribDivisor(a, 1);
  }
  glBindVertexArray(0);
  m.Count = static_cast<int>(d.Indices.size());
}

// Every batch's instances in one buffer, uploaded once per frame.
void SceneRenderer::UploadInstances(const DrawList& list) {
  // clear() keeps the vector's memory, so a steady scene doesn't allocate here each frame.
  staging_.clear();
  for (const DrawBatch* b : list.Batches())
    staging_.insert(staging_.end(), b->Instances.begin(), b->Instances.end());
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
  std::size_t bytes = staging_.size() * sizeof(InstanceData);
  if (bytes > instanceCapacity_) {
    // Grows with half as much again to spare, and to at least 64 KiB: 100,000 bytes needed gives
    // 150,000, so a slowly growing scene seldom gets here. The capacity never shrinks.
    instanceCapacity_ = std::max<std::size_t>(bytes * 3 / 2, 64 * 1024);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity_), nullptr,
                 GL_STREAM_DRAW);
  } else {
    // Orphan last frame's storage so the driver need not wait for it.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity_), nullptr,
                 GL_STREAM_DRAW);
  }
  if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), staging_.data());
}

void SceneRenderer::SetUniforms(const Program& p, const CameraMatrices& view,
                                const SceneSettings& s) {
  // glUniform acts on the program in use, so the caller must have made p current first.
  glUniformMatrix4fv(p.ViewProj, 1, GL_FALSE, &view.ViewProjection[0][0]);
  glUniform3fv(p.Eye, 1, &view.Position[0]);
  // Normalising a zero vector would give NaNs and spoil all the lighting, so a direction of no
  // length becomes straight down.
  Vec3 light =
      glm::length(s.lightDirection) > 1e-6f ? glm::normalize(s.lightDirection) : Vec3(0, -1, 0);
  glUniform3fv(p.LightDir, 1, &light[0]);
  Vec3 lc = Rgb(s.lightColor), amb = Rgb(s.ambient);
  glUniform3fv(p.LightColor, 1, &lc[0]);
  // The hemisphere light comes from the one ambient colour: a little brighter from above, about
  // half from below with a touch of the fog colour.
  Vec3 sky = amb * 1.1f, ground = amb * 0.55f + Rgb(s.fogColor) * 0.05f;
  glUniform3fv(p.Sky, 1, &sky[0]);
  glUniform3fv(p.Ground, 1, &ground[0]);
  Vec3 fogColor = Rgb(s.fogColor);
  glUniform3fv(p.FogColor, 1, &fogColor[0]);
  glUniform3f(p.Fog, s.fogStart, s.fogEnd, s.fog ? 1.0f : 0.0f);
}

int SceneRenderer::Draw(const DrawList& list, const CameraMatrices* view, const SceneSettings& s,
                        int width, int height) {
  // Framebuffer 0 is the window's own, and clearing with alpha 1 keeps its background opaque.
  return DrawInto(list, view, s, width, height, 0, 1.0f);
}

int SceneRenderer::DrawInto(const DrawList& list, const CameraMatrices* view,
                            const SceneSettings& s, int width, int height, unsigned framebuffer,
                            float clearAlpha) {
  // With no view or no batches the target is still cleared, so the overlays don't land on an old
  // picture.
  const bool scene = view && !list.Batches().empty();
  // Pictures of a framebuffer of their own are drawn large and filtered down instead.
  const bool multisampled =
      scene && framebuffer == 0 && msaa_ > 0 && BindMultisampled(width, height);
  // BindMultisampled leaves its framebuffer bound when it succeeds; in the other cases, its
  // failure included, the target is bound here.
  if (!multisampled) glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(0, 0, width, height);
  // glClear obeys both the scissor box and the depth mask, so whatever earlier drawing left in
  // them must be undone before the clear.
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glClearColor(s.fogColor.r, s.fogColor.g, s.fogColor.b, clearAlpha);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (!scene) return 0;

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  // The view mirrors z, which turns our counter-clockwise outside faces clockwise on screen.
  glFrontFace(GL_CW);
  if (multisampled) glEnable(GL_MULTISAMPLE);
  const Program& lit = programs_[plain_ ? kPlain : kFull];
  const Program& shadow = programs_[kShadow];
  // Uniforms belong to a program, so both get theirs up front and the batch loop can switch
  // freely. The order matters: shadow comes last and stays current, which is what used starts
  // from.
  for (const Program* p : {&lit, &shadow}) {
    glUseProgram(p->Id);
    SetUniforms(*p, *view, s);
  }

  UploadInstances(list);
  int calls = 0;
  // Counts the instances ahead of the current batch in the shared buffer. After a batch of 3, the
  // next one reads from byte 3 * stride. This holds only while UploadInstances and this loop walk
  // Batches() in the same order.
  std::size_t first = 0;
  const Program* used = &shadow;  // the last one set up
  for (const DrawBatch* b : list.Batches()) {
    const Program* wanted = b->Blend == BlendMode::Shadow ? &shadow : &lit;
    if (wanted != used) {
      glUseProgram(wanted->Id);
      used = wanted;
    }
    // Blended batches are tested against depth but don't write it, so they can't hide what is
    // drawn after them. Opaque surfaces they should lie over must therefore come earlier in the
    // list.
    bool blended = b->Blend != BlendMode::Opaque;
    if (blended) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glDepthMask(GL_FALSE);
    } else {
      glDisable(GL_BLEND);
      glDepthMask(GL_TRUE);
    }
    const MeshBuffers& m = meshes_[static_cast<int>(b->Mesh)][static_cast<int>(b->Level)];
    glBindVertexArray(m.Vao);
    // glVertexAttribPointer takes the buffer bound at the time of the call, so this must come
    // before the pointers. They are set anew for each batch because GL 3.3 has no base instance to
    // shift the start of a draw.
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    const std::size_t stride = sizeof(InstanceData);
    const std::size_t base = first * stride;
    for (GLuint c = 0; c < 4; ++c)
      glVertexAttribPointer(2 + c, 4, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<void*>(base + c * sizeof(Vec4)));
    glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(base + offsetof(InstanceData, Color)));
    glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(base + offsetof(InstanceData, Emissive)));
    glDrawElementsInstanced(GL_TRIANGLES, m.Count, GL_UNSIGNED_INT, nullptr,
                            static_cast<GLsizei>(b->Instances.size()));
    ++calls;
    first += b->Instances.size();
  }
  glBindVertexArray(0);
  // The last batch may have been blended, so blending and the depth mask are put back for whatever
  // draws next.
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  if (multisampled) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Reading from a multisampled framebuffer averages the samples, and GL requires source and
    // target rectangles of the same size for that. Only colour is copied; the window's depth
    // buffer keeps its cleared values.
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  return calls;
}

// On success the caller owns the returned texture and must release it with DeleteTexture, while
// rgba holds a copy of the picture. On failure the result is 0 and rgba is empty. The two differ
// in row order: rgba runs top down, the texture keeps GL's bottom-up rows.
unsigned SceneRenderer::DrawPicture(const DrawList& list, const CameraMatrices& view,
                                    const SceneSettings& s, int width, int height,
                                    std::vector<uint8_t>& rgba) {
  GLuint texture = 0, depth = 0, fbo = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // This filter needs the whole mipmap chain, which is generated below once the picture has been
  // drawn; without it the texture would be incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glGenRenderbuffers(1, &depth);
  glBindRenderbuffer(GL_RENDERBUFFER, depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (complete) {
    DrawInto(list, &view, s, width, height, fbo, 0.0f);
    // The cast comes first so that the product is worked out in size_t and not in int.
    rgba.resize(static_cast<std::size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // GL's rows run bottom up.
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    // Half the height is enough, as each step swaps two rows: with 5 rows, 0 and 4 then 1 and 3
    // change places, and row 2 stays.
    for (int y = 0; y < height / 2; ++y)
      std::swap_ranges(rgba.begin() + y * row, rgba.begin() + (y + 1) * row,
                       rgba.begin() + (height - 1 - y) * row);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGenerateMipmap(GL_TEXTURE_2D);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // Deleting the framebuffer leaves its attached texture alone, so the picture outlives it; the
  // depth buffer is of no more use.
  glDeleteFramebuffers(1, &fbo);
  glDeleteRenderbuffers(1, &depth);
  if (!complete) {
    Log::Warning("render: no framebuffer for a ", width, "x", height, " picture");
    glDeleteTextures(1, &texture);
    rgba.clear();
    return 0;
  }
  return texture;
}

void SceneRenderer::DeleteTexture(unsigned texture) {
  GLuint t = texture;
  if (t) glDeleteTextures(1, &t);
}

}  // namespace fm
