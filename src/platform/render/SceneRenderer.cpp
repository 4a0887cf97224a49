#include "platform/render/SceneRenderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "platform/core/Scene.h"

namespace fm {

static_assert(sizeof(GLuint) == sizeof(unsigned) && sizeof(GLint) == sizeof(int),
              "GL names are kept as plain integers in the header");

namespace {

const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 iModel0;
layout(location = 3) in vec4 iModel1;
layout(location = 4) in vec4 iModel2;
layout(location = 5) in vec4 iModel3;
layout(location = 6) in vec4 iColor;
layout(location = 7) in vec4 iEmissive;
uniform mat4 uViewProj;
uniform vec3 uEye;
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
  gl_Position = uViewProj * world;
}
)";

const char* kFragmentShader = R"(#version 330 core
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
uniform int uMode;  // 0 lit, 1 blob shadow
out vec4 oColor;
void main() {
  float dist = length(vWorld - uEye);
  float fog = uFog.z * clamp((dist - uFog.x) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0);
  if (uMode == 1) {
    float r = length(vLocal.xz) / 5.0;
    float a = vColor.a * (1.0 - smoothstep(0.25, 1.0, r)) * (1.0 - fog);
    oColor = vec4(0.0, 0.0, 0.0, a);
    return;
  }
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
  oColor = vec4(mix(c, uFogColor, fog), vColor.a);
}
)";

// A failed compile or link: the object is deleted and its info log is the exception's text.
template <class GetLog, class Delete>
void ThrowUnlessBuilt(GLuint id, GLint ok, GetLog getLog, Delete remove, const char* what) {
  if (ok) return;
  char log[2048];
  getLog(id, sizeof log, nullptr, log);
  remove(id);
  throw std::runtime_error(std::string(what) + ": " + log);
}

GLuint Compile(GLenum type, const char* src) {
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  ThrowUnlessBuilt(s, ok, glGetShaderInfoLog, glDeleteShader, "shader");
  return s;
}

GLuint Link(const char* vs, const char* fs) {
  GLuint v = Compile(GL_VERTEX_SHADER, vs), f = Compile(GL_FRAGMENT_SHADER, fs);
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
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
  program_ = Link(kVertexShader, kFragmentShader);
  uViewProj_ = glGetUniformLocation(program_, "uViewProj");
  uEye_ = glGetUniformLocation(program_, "uEye");
  uLightDir_ = glGetUniformLocation(program_, "uLightDir");
  uLightColor_ = glGetUniformLocation(program_, "uLightColor");
  uSky_ = glGetUniformLocation(program_, "uSky");
  uGround_ = glGetUniformLocation(program_, "uGround");
  uFogColor_ = glGetUniformLocation(program_, "uFogColor");
  uFog_ = glGetUniformLocation(program_, "uFog");
  uMode_ = glGetUniformLocation(program_, "uMode");
  glGenBuffers(1, &instanceVbo_);
  for (int i = 0; i < DrawList::kMeshCount; ++i)
    for (int d = 0; d < DrawList::kDetailCount; ++d)
      Upload(meshes_[i][d], RenderMesh(PrimitiveMesh(i), Detail(d)));
}

SceneRenderer::~SceneRenderer() {
  for (auto& levels : meshes_)
    for (auto& m : levels) {
      glDeleteVertexArrays(1, &m.Vao);
      glDeleteBuffers(1, &m.Vbo);
      glDeleteBuffers(1, &m.Ebo);
    }
  glDeleteBuffers(1, &instanceVbo_);
  glDeleteProgram(program_);
}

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
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.Ebo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER,
               static_cast<GLsizeiptr>(d.Indices.size() * sizeof(uint32_t)), d.Indices.data(),
               GL_STATIC_DRAW);
  for (GLuint a = 2; a <= 7; ++a) {
    glEnableVertexAttribArray(a);
    glVertexAttribDivisor(a, 1);
  }
  glBindVertexArray(0);
  m.Count = static_cast<int>(d.Indices.size());
}

// Every batch's instances in one buffer, uploaded once per frame.
void SceneRenderer::UploadInstances(const DrawList& list) {
  staging_.clear();
  for (const DrawBatch* b : list.Batches())
    staging_.insert(staging_.end(), b->Instances.begin(), b->Instances.end());
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
  std::size_t bytes = staging_.size() * sizeof(InstanceData);
  if (bytes > instanceCapacity_) {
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

int SceneRenderer::Draw(const DrawList& list, const CameraMatrices* view, const SceneSettings& s,
                        int width, int height) {
  glViewport(0, 0, width, height);
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glClearColor(s.fogColor.r, s.fogColor.g, s.fogColor.b, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (!view || list.Batches().empty()) return 0;

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  // The view mirrors z, which turns our counter-clockwise outside faces clockwise on screen.
  glFrontFace(GL_CW);
  glEnable(GL_MULTISAMPLE);
  glUseProgram(program_);
  glUniformMatrix4fv(uViewProj_, 1, GL_FALSE, &view->ViewProjection[0][0]);
  glUniform3fv(uEye_, 1, &view->Position[0]);
  Vec3 light =
      glm::length(s.lightDirection) > 1e-6f ? glm::normalize(s.lightDirection) : Vec3(0, -1, 0);
  glUniform3fv(uLightDir_, 1, &light[0]);
  Vec3 lc = Rgb(s.lightColor), amb = Rgb(s.ambient);
  glUniform3fv(uLightColor_, 1, &lc[0]);
  Vec3 sky = amb * 1.1f, ground = amb * 0.55f + Rgb(s.fogColor) * 0.05f;
  glUniform3fv(uSky_, 1, &sky[0]);
  glUniform3fv(uGround_, 1, &ground[0]);
  Vec3 fogColor = Rgb(s.fogColor);
  glUniform3fv(uFogColor_, 1, &fogColor[0]);
  glUniform3f(uFog_, s.fogStart, s.fogEnd, s.fog ? 1.0f : 0.0f);

  UploadInstances(list);
  int calls = 0;
  std::size_t first = 0;
  for (const DrawBatch* b : list.Batches()) {
    bool blended = b->Blend != BlendMode::Opaque;
    if (blended) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glDepthMask(GL_FALSE);
    } else {
      glDisable(GL_BLEND);
      glDepthMask(GL_TRUE);
    }
    glUniform1i(uMode_, b->Blend == BlendMode::Shadow ? 1 : 0);
    const MeshBuffers& m = meshes_[static_cast<int>(b->Mesh)][static_cast<int>(b->Level)];
    glBindVertexArray(m.Vao);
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
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  return calls;
}

}  // namespace fm
