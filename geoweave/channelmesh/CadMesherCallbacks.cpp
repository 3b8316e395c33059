// The callbacks through which the CAD-surface mesher evaluates the Open CASCADE p-curves and
// surfaces of a channel-stage run and reports its messages.
#include <Geom2d_Curve.hxx>
#include <Geom_Surface.hxx>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "channelmesh/internal/CadMesherDrivers.h"
#include "lattix/message.h"
#include "surfacemesh/internal/FcxMesherRun.h"

namespace {

// Copies the three coordinates of a vector or point.
template <class Xyz>
void Put(const Xyz& value, double out[3]) {
    out[0] = value.X();
    out[1] = value.Y();
    out[2] = value.Z();
}

// The part of a message that is read for a patch id: up to the first '%' that follows another
// character (the mesher appends printf residue after it); empty for a text of '%' alone.
std::string MessageHead(const std::string& text) {
    if (text.find_first_not_of('%') == std::string::npos) return std::string();
    for (size_t i = 1; i < text.size(); ++i)
        if (text[i] == '%' && text[i - 1] != '%') return text.substr(0, i);
    return text;
}

}  // namespace

int CadMesherPCurveCallback(double t, double uv[2], double dt[2], double dtt[2], void* curve) {
    const auto* c = static_cast<const Geom2d_Curve*>(curve);
    if (c == nullptr) return 0;
    if (uv != nullptr) {
        const gp_Pnt2d p = c->Value(t);
        uv[0] = p.X();
        uv[1] = p.Y();
    }
    if (dt != nullptr) {
        const gp_Vec2d d = c->DN(t, 1);
        dt[0] = d.X();
        dt[1] = d.Y();
    }
    if (dtt != nullptr) {
        const gp_Vec2d d = c->DN(t, 2);
        dtt[0] = d.X();
        dtt[1] = d.Y();
    }
    return 0;
}

int CadMesherSurfaceCallback(const double uv[2], double xyz[3], double du[3], double dv[3],
                             double duu[3], double duv[3], double dvv[3], void* surface) {
    const auto* s = static_cast<const Geom_Surface*>(surface);
    if (s == nullptr || uv == nullptr) return 0;
    gp_Pnt p;
    gp_Vec d1u, d1v;
    if (duu != nullptr && duv != nullptr && dvv != nullptr) {
        gp_Vec d2u, d2v, d2uv;
        s->D2(uv[0], uv[1], p, d1u, d1v, d2u, d2v, d2uv);
        Put(d2u, duu);
        Put(d2uv, duv);
        Put(d2v, dvv);
        if (du != nullptr && dv != nullptr) {
            Put(d1u, du);
            Put(d1v, dv);
        }
    } else if (du != nullptr && dv != nullptr) {
        s->D1(uv[0], uv[1], p, d1u, d1v);
        Put(d1u, du);
        Put(d1v, dv);
    } else if (xyz != nullptr) {
        p = s->Value(uv[0], uv[1]);
    } else {
        return 0;
    }
    if (xyz != nullptr) Put(p, xyz);
    return 0;
}

int CadMesherMessageCallback(lattix_message_t* message, void* log) {
    const char* description = nullptr;
    lattix_message_get_description(message, &description);
    const std::string text = description != nullptr ? description : "";

    std::lock_guard<std::mutex> lock(FcxMesherMessageMutex());
    if (log != nullptr) {
        std::fprintf(static_cast<FILE*>(log), "Facetor message : %s", text.c_str());
        std::fflush(static_cast<FILE*>(log));
    }
    const std::string head = MessageHead(text);
    if (head.find("error for patch") == std::string::npos) return 0;
    // The face id follows the last 's' ("... face id is 7"); atoi reads as _wtoi does.
    const size_t s = head.rfind('s');
    const std::string number = s == std::string::npos ? head : head.substr(s + 1);
    FailedFaceIdList.Add(std::atoi(number.c_str()));
    return 0;
}
