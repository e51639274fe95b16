#pragma once
// Records without an outline of their own turned into plain geometry: an arrow head into a
// filled triangle, a foil (a strip of constant thickness along a polyline) into its two side
// lines with rounded corners, closing lines, hatch stripes and, for plaster, a fillable outline.

#include <cstdint>
#include <memory>

#include "cad/model/CAD.Definitions.h"
#include "storage/files/OpenArray.h"

// Offsets of the two barb ends from the tip; each barb reaches size along the direction.
void GetArrowBarbs(double size, double angle, double& dx1, double& dy1, double& dx2, double& dy2);
// The filled triangle of an arrow head (kind 200): a kind-7 entity and its polygon record,
// which owns a new point list.
void PfeilToPoly(const tCadRealEnt& arrow, tCadRealEnt& ent, tCadExtraEnt& extra);

// One foil conversion: BuildFoil, for plaster BuildArea, then the builder is dropped.
class tFoilBuilder {
public:
    // Init: output receives the result; it is not owned and may be null.
    explicit tFoilBuilder(tOpenArray* output);
    ~tFoilBuilder();
    tFoilBuilder(const tFoilBuilder&) = delete;
    tFoilBuilder& operator=(const tFoilBuilder&) = delete;

    void BuildFoil(const tCadExtraEnt& foil);
    // The fillable outline of the entities in the output: polygon record with a new point list
    // "FLAECHE" (owned by the record); false and unchanged when the output is empty.
    bool BuildArea(tCadExtraEnt& polygon);

    int32_t LastA = -1;
    int32_t LastB = -1;
    int32_t Colour = 0;
    double RadiusA = 0;
    double RadiusB = 0;
    tOpenArray* Output = nullptr;
    std::unique_ptr<tOpenArray> LinesA;
    std::unique_ptr<tOpenArray> LinesB;

    void AddSegmentPair(const tKoord& a0, const tKoord& a1, const tKoord& b0, const tKoord& b1);
    bool FilletJoint(tOpenArray& list, int i, int& k, const tKoord& hint, double radius);
    void HatchSegment(const tOpenArray& list, int index, double S, double P, const tKoord& ref);
    void AddStripe(const tKoord& point, double length, double width, double angle);

private:
    tCadRealEnt Line(const tKoord& a, const tKoord& b) const;
};

// Stripes of one foil segment beyond this many are not drawn (a width far below the length).
constexpr int kMaxFoilStripes = 100000;
