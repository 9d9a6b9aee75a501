#pragma once
// Where and how large the canvas panel is to appear. One record, shared by the node's canvas
// vocabulary (VantrelKit/NodeCommands/CanvasCommands.h) and the app's own schema (IpcSchema.h
// names it CanvasPlacement); it lives here, below the kit, so both use one type.
//
// Each present member replaces that part of the frame the panel would otherwise take; an
// empty placement changes nothing.

#include "VantrelProtocol/RecordCoding.h"

#include <optional>

namespace vantrel {

struct VantrelCanvasPlacement
{
    std::optional<double> x;
    std::optional<double> y;
    std::optional<double> width;
    std::optional<double> height;
    friend bool operator==(const VantrelCanvasPlacement &, const VantrelCanvasPlacement &) = default;
    VANTREL_RECORD(VantrelCanvasPlacement, VANTREL_FIELD("x", x), VANTREL_FIELD("y", y), VANTREL_FIELD("width", width),
        VANTREL_FIELD("height", height))
};

} // namespace vantrel
