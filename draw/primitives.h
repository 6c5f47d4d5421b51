// The shapes models are built from, placed in the current modelview frame.
// Each draws with GL/GLU at the current quality, or, while a scene file is
// open, writes its nest to the file instead.
//
//   renderSphere(radius)                          centred at the origin
//   renderBox(sizeX, sizeY, sizeZ)                corner at the origin
//   renderCylinder(height, bottomRadius, topRadius)  along +z, capped where r > 0
//   renderMesh(mesh)                              a mesh read from a file
//                                                 (draw/draw_mesh.h): drawn from
//                                                 its GL buffers, no tessellation
//                                                 level applies
//   subdivisionCount(quality)                     slices = stacks per quality
//   PrimitiveFrame                                the scope of one frame's
//                                                 primitives (drafts are drawn
//                                                 at its end)
//
// The still frame (the default) gives the reference path's pixels faster:
// no texture coordinates in the Normal style, caps as one ring and back
// faces culled in the filled styles, a bottom cap inside the joint sphere
// drawn just before left out, and nothing drawn wholly outside the view.
// DrawState::reference draws today's exact calls; DrawState::draft
// tessellates by projected size.
//
//   PrimitiveRecord / setPrimitiveRecorder        a recording seam for tests,
//                                                 benchmarks and the model
//                                                 export: each call's kind,
//                                                 arguments, modelview, colours
//                                                 and subdivisions
//   PartScope / PushedPart / PartRecord           the named parts the model's
//                                                 code declares ("Torso",
//                                                 "Branch 2.1.3"), nested as
//                                                 its scopes; recorded beside
//                                                 the primitives, they are the
//                                                 exported hierarchy
//   setPartColours / partColour / partOfColour    the picking pass: each
//                                                 primitive in its part's
//                                                 own flat colour
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class DrawMesh;

void renderSphere(double radius);
void renderBox(double sizeX, double sizeY, double sizeZ);
void renderCylinder(double height, double bottomRadius, double topRadius);
void renderMesh(const DrawMesh& mesh);

// 32, 20, 12, 8 for High..Poor; Medium's 20 for any other value.
int subdivisionCount(int quality);

// While one is alive, draft primitives in the Normal style gather and are
// drawn when it ends; the outermost one of nested frames does this.
class PrimitiveFrame {
public:
    PrimitiveFrame();
    ~PrimitiveFrame();
    PrimitiveFrame(const PrimitiveFrame&) = delete;
    PrimitiveFrame& operator=(const PrimitiveFrame&) = delete;

private:
    bool opened;
};

struct PrimitiveRecord {
    enum Kind { Sphere, Box, Cylinder, Mesh } kind;
    double args[3];  // a mesh's are 0
    double modelview[16];  // column-major, as GL returns it
    float ambient[3];
    float diffuse[3];
    int subdivisions;  // slices, stacks and loops it is drawn with
    int part;          // the innermost part open at the call; -1 for none
    const DrawMesh* mesh = nullptr;  // the mesh drawn; nullptr for the other kinds
};

// One part as recorded: its name, the part it is nested in, and the
// modelview in force at its first primitive or first part inside (what its
// code multiplies on later belongs to what it draws later).
struct PartRecord {
    std::string name;
    int parent;             // -1 for a part outside every other
    std::size_t opened;     // primitives recorded before it opened
    bool placed;            // false while it holds nothing yet
    double modelview[16];   // column-major; valid once placed
};

// A part of the model for the length of its scope: what is drawn within it
// belongs to it. With numbers the name is followed by them, dotted
// ("Branch" and 2, 1, 3 give "Branch 2.1.3"). It changes no GL state, and
// while no part recorder is set it costs a test. placeHere() gives the part
// the modelview in force now, when it holds nothing yet: a part whose frame
// is not that of its first primitive (a robot's link, whose visuals sit at
// their own origins).
class PartScope {
public:
    explicit PartScope(const char* name, const unsigned* numbers = nullptr, std::size_t count = 0);
    ~PartScope();
    void placeHere();
    PartScope(const PartScope&) = delete;
    PartScope& operator=(const PartScope&) = delete;

private:
    int index = -1;
};

// A part with its own modelview: glPushMatrix now, glPopMatrix at its end.
class PushedPart {
public:
    explicit PushedPart(const char* name);
    ~PushedPart();
    PushedPart(const PushedPart&) = delete;
    PushedPart& operator=(const PushedPart&) = delete;

private:
    PartScope part;
};

// While a recorder is set, every primitive call is appended to it; with
// AndDraw it is still drawn or written to the scene file, with Only it issues
// nothing else (the model export collects a draw that way). Pass nullptr to
// stop; nothing records by default. With parts, the parts opened meanwhile
// are appended to them and each record names its part.
enum class RecordMode { AndDraw, Only };
void setPrimitiveRecorder(std::vector<PrimitiveRecord>* recorder, RecordMode mode = RecordMode::AndDraw,
                          std::vector<PartRecord>* parts = nullptr);

// While on and a part recorder is set (RecordMode::AndDraw), each primitive
// is drawn with glColor of its part's colour, for a pass with no lighting.
void setPartColours(bool on);
// Part -1 (none) is 0x000001, part i is i + 2, as 0xRRGGBB; 0 is left for
// the background. partOfColour gives the part back, -2 for the background.
std::uint32_t partColour(int part);
int partOfColour(std::uint32_t rgb);
