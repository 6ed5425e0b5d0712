#include "session.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "history_store.h"
#include "island_code_file.h"
#include "options.h"
#include "share.h"
#include "tarngl/file.h"
#include "tarngl/log.h"
#include "tarngl/math.h"

// A new random island blends in over 24 updates.
static const double _HOLM_BLEND_STEP = 1.0 / 24;

static void _holm_add_seed_island(holm_session *s, int64_t seed, const holm_island *island) {
    int64_t slot = s->seed_island_count++ % HOLM_SESSION_SEED_ISLANDS;
    s->seed_island_seeds[slot] = seed;
    s->seed_islands[slot] = *island;
}

// The code of an island with a view: the short seed form while it is a known seed's start
// island.
static holm_island_code _holm_view_code_of(const holm_session *s, const holm_island *island,
                                           holm_view view) {
    int64_t known = s->seed_island_count < HOLM_SESSION_SEED_ISLANDS ? s->seed_island_count
                                                                     : HOLM_SESSION_SEED_ISLANDS;
    for (int64_t i = 0; i < known; i++)
        if (holm_island_code_same(island, &s->seed_islands[i]))
            return holm_island_code_encode_seed_view(s->seed_island_seeds[i], view);
    return holm_island_code_encode_view(island, view);
}

// The code of an island as Ctrl+C, the log and the page name it.
static holm_island_code _holm_code_of(const holm_session *s, const holm_island *island) {
    return _holm_view_code_of(s, island, holm_view_zero);
}

// The code of the island on screen.
static holm_island_code _holm_current_code(const holm_session *s) {
    return _holm_code_of(s, &s->island);
}

holm_island_code holm_session_recording_code(const holm_session *s, const holm_camera *camera) {
    return _holm_view_code_of(s, &s->island, {camera->pitch});
}

static void _holm_log_code(const holm_session *s, const holm_island *island) {
    TARNGL_LOG_LONG("Island code %s", _holm_code_of(s, island).text);
}

// A finished step goes to the history kept between runs (the window's only, not a render's).
static void _holm_keep(const holm_session *s, const holm_island *island) {
    if (s->interactive) holm_history_store_add(_holm_code_of(s, island).text);
}

// A new step whose blend has not ended is kept with its target when another step comes first.
static void _holm_keep_pending(holm_session *s) {
    if (!s->step_to_keep) return;
    s->step_to_keep = false;
    _holm_keep(s, holm_history_island(&s->history, s->history.at));
}

// An edit of the menu that was still open ends here: its island is logged and kept.
static void _holm_end_edit(holm_session *s) {
    if (!holm_history_end_edit(&s->history)) return;
    _holm_log_code(s, &s->island);
    _holm_keep(s, &s->island);
}

// The island blends to target as "randomize" does; exact: it ends on target's very bits.
static void _holm_blend_to(holm_session *s, const holm_island *target, bool exact) {
    _holm_keep_pending(s);
    s->blend_from = s->island;
    s->blend_to = *target;
    s->blend_t = 0;
    s->blend_exact = exact;
    s->blend_logs = false;
    s->blend_pushes = false;
}

// The blend has reached its end (blend_t is 1, the island its last lerp).
static void _holm_blend_ended(holm_session *s, holm_camera *camera) {
    // A blend's angles go round by a turn and back, which can cost their last bit.
    if (s->blend_exact) s->island = s->blend_to;
    if (s->blend_pitch) holm_camera_tilt(camera, s->pitch_to);
    s->blend_pitch = false;
    // The step holds the island as the blend left it (a blend that is not exact, the start's
    // and randomize's, may end a last bit off its target).
    holm_history_replace(&s->history, &s->island);
    if (s->blend_logs) _holm_log_code(s, &s->island);
    s->blend_logs = false;
    if (s->blend_pushes) holm_share_step(_holm_current_code(s).text, s->history.at);
    s->blend_pushes = false;
    if (s->step_to_keep) _holm_keep(s, &s->island);
    s->step_to_keep = false;
}

// A blend still running jumps to its end now.
static void _holm_finish_blend(holm_session *s, holm_camera *camera) {
    if (s->blend_t >= 1.0) return;
    s->blend_t = 1.0;
    s->island = holm_island_lerp(&s->blend_from, &s->blend_to, 1.0);
    _holm_blend_ended(s, camera);
    s->model_dirty = true;
}

// A step that replaces the island on screen with target (a paste, a drop): ends an open edit,
// becomes the history's newest step and the page's newest entry.
static void _holm_step_to(holm_session *s, const holm_island *target) {
    _holm_end_edit(s);
    _holm_blend_to(s, target, true);
    holm_history_push(&s->history, target);
    s->blend_pushes = true;
    s->step_to_keep = true;
}

// Undo, redo, or the page's Back and Forward: to step n of the history, exactly.
static void _holm_go_to_step(holm_session *s, int64_t n) {
    _holm_end_edit(s);
    if (n == s->history.at) return;
    _holm_keep_pending(s);
    if (!holm_history_go(&s->history, n)) return;
    const holm_island *target = holm_history_island(&s->history, n);
    _holm_blend_to(s, target, true);
    _holm_log_code(s, target);
}

// The island of a decoded code: a seed's start island is drawn here, on the CPU, and kept
// among the known seed islands.
static holm_island _holm_decoded_island(holm_session *s, const holm_island_decoded *decoded) {
    if (!decoded->is_seed) return decoded->island;
    holm_island island = holm_island_start(decoded->seed);
    _holm_add_seed_island(s, decoded->seed, &island);
    return island;
}

bool holm_session_busy(const holm_session *s, const holm_recording *rec) {
    return s->blend_t < 1.0 || !holm_recording_idle(rec);
}

void holm_session_changed(holm_session *s) {
    s->model_dirty = true;
}

void holm_session_randomize(holm_session *s, bool asked) {
    holm_island *island = &s->island;
    if (!island->randomize && !asked) return;
    island->randomize = false;
    _holm_end_edit(s);
    holm_island target = holm_island_random_accepted(&s->seed);
    _holm_blend_to(s, &target, false);
    holm_history_push(&s->history, &target);
    s->blend_logs = true; // with the bits the blend ends on
    s->blend_pushes = true;
    s->step_to_keep = true;
}

bool holm_session_save_asked(holm_session *s) {
    if (!s->island.save_gif) return false;
    s->island.save_gif = false;
    return true;
}

holm_session_notice holm_session_undo(holm_session *s, bool redo, holm_camera *camera) {
    _holm_finish_blend(s, camera);
    int64_t n = redo ? s->history.at + 1 : s->history.at - 1;
    if (n < s->history.first || n > s->history.last)
        return {redo ? "nothing to redo" : "nothing to undo", false};
    _holm_go_to_step(s, n);
    return {nullptr, false};
}

holm_session_notice holm_session_copy(const holm_session *s) {
    holm_share_copy(_holm_current_code(s).text);
    return {"island copied", false};
}

holm_session_notice holm_session_take_code(holm_session *s, const char *text, size_t length,
                                           const char *source, const holm_recording *rec,
                                           const holm_camera *camera) {
    holm_island_decoded decoded = holm_island_decoded_zero;
    holm_island_code_error error = holm_island_code_decode(text, length, &decoded);
    if (error != HOLM_CODE_OK) {
        TARNGL_LOG_LONG("%s: %s", source, holm_island_code_reason(error));
        return {"not an island code", false};
    }
    if (holm_session_busy(s, rec)) return {nullptr, false};
    holm_island target = _holm_decoded_island(s, &decoded);
    _holm_step_to(s, &target);
    if (decoded.has_view) {
        s->blend_pitch = true;
        s->pitch_from = camera->pitch;
        s->pitch_to = decoded.view.pitch;
    }
    holm_island_code code = decoded.is_seed
                                ? holm_island_code_encode_seed_view(decoded.seed, decoded.view)
                                : holm_island_code_encode_view(&target, decoded.view);
    TARNGL_LOG_LONG("Island code %s", code.text);
    return {nullptr, true}; // an older "not an island code" is not about this one
}

holm_session_notice holm_session_take_file(holm_session *s, const char *path,
                                           const holm_recording *rec, const holm_camera *camera) {
    char text[HOLM_ISLAND_CODE_MAX];
    char reason[TARNGL_FILE_ERROR_MAX];
    if (holm_island_code_from_file(path, text, reason, sizeof(reason)))
        return holm_session_take_code(s, text, strlen(text), path, rec, camera);
    TARNGL_LOG_LONG("%s: %s", path, reason);
    return {"not an island code", false};
}

// The island the page's address names ("#CODE" or "#seed=N"); a bad one is said under the
// canvas, with what the island is instead (at the start the random one; later, the island
// that was on screen stays).
static bool _holm_address_text_island(const char *text, holm_island_decoded *out,
                                      const char *instead) {
    int64_t seed = 0;
    if (strncmp(text, "seed=", 5) == 0) {
        if (holm_parse_int64(text + 5, &seed)) {
            *out = holm_island_decoded_zero;
            out->is_seed = true;
            out->seed = seed;
            return true;
        }
        TARNGL_LOG("Address: invalid seed '%s'", text + 5);
        char line[256];
        snprintf(line, sizeof(line), "Address: not a whole-number seed; %s.", instead);
        holm_share_say(line);
        return false;
    }
    holm_island_code_error error = holm_island_code_decode(text, strlen(text), out);
    if (error == HOLM_CODE_OK) return true;
    char line[256];
    snprintf(line, sizeof(line), "Address: %s; %s.", holm_island_code_reason(error), instead);
    TARNGL_LOG("Address: %s", holm_island_code_reason(error));
    holm_share_say(line);
    return false;
}

static bool _holm_address_island(holm_island_decoded *out) {
    char text[HOLM_ISLAND_CODE_MAX];
    if (!holm_share_start_text(text, sizeof(text))) return false;
    return _holm_address_text_island(text, out, "showing a random island instead");
}

void holm_session_address_changed(holm_session *s, const holm_recording *rec) {
    if (holm_session_busy(s, rec)) return; // it waits
    char text[HOLM_ISLAND_CODE_MAX];
    int64_t step = -1;
    if (!holm_share_address_changed(text, sizeof(text), &step)) return;
    if (step >= s->history.first && step <= s->history.last) {
        holm_share_say(""); // a note about an earlier address is not about this one
        _holm_go_to_step(s, step);
        return;
    }
    holm_island_decoded decoded = holm_island_decoded_zero;
    if (!_holm_address_text_island(text, &decoded, "the island stays as it was")) {
        // The address names the island on screen again, in the entry the browser made.
        holm_share_mark(_holm_current_code(s).text, s->history.at);
        return;
    }
    holm_share_say("");
    holm_island target = _holm_decoded_island(s, &decoded);
    if (holm_island_code_same(&target, &s->island)) {
        holm_share_mark(_holm_code_of(s, &target).text, s->history.at);
        return;
    }
    _holm_end_edit(s);
    _holm_blend_to(s, &target, true);
    holm_history_push(&s->history, &target);
    s->step_to_keep = true;
    holm_share_mark(_holm_code_of(s, &target).text, s->history.at);
    _holm_log_code(s, &target);
}

void holm_session_start(holm_session *s, bool interactive, int64_t seed,
                        const holm_island_decoded *given) {
    s->interactive = interactive;
    s->start_seed = seed;
    s->seed = tarngl_random_seed_init(seed);
    s->island = holm_island_random_accepted(&s->seed);
    _holm_add_seed_island(s, seed, &s->island);
    // The seed still gives the later "randomize" islands, as without --island.
    s->start = given ? *given : holm_island_decoded_zero;
    s->from_code = given || _holm_address_island(&s->start);
    if (s->from_code) s->island = _holm_decoded_island(s, &s->start);
    s->blend_from = s->blend_to = s->island;
}

// The history starts with the kept steps of earlier runs before the start island, which is a
// new step of its own; a render keeps nothing.
static void _holm_start_history(holm_session *s) {
    std::vector<holm_island> earlier;
    if (s->interactive) {
        std::vector<holm_history_entry> kept = holm_history_store_load();
        size_t from = kept.size() > (size_t)HOLM_HISTORY_STEPS - 1
                          ? kept.size() - (size_t)HOLM_HISTORY_STEPS + 1
                          : 0;
        for (size_t i = from; i < kept.size(); i++) {
            holm_island_decoded decoded = holm_island_decoded_zero;
            const std::string &code = kept[i].code;
            if (holm_island_code_decode(code.c_str(), code.size(), &decoded) == HOLM_CODE_OK)
                earlier.push_back(_holm_decoded_island(s, &decoded));
        }
        if (!kept.empty())
            TARNGL_LOG("History: %d earlier steps from %s", (int)earlier.size(),
                       holm_history_store_place().c_str());
    }
    holm_history_start_after(&s->history, earlier.data(), (int64_t)earlier.size(), &s->island);
    s->step_to_keep = s->interactive;
}

void holm_session_open(holm_session *s, holm_camera *camera) {
    // A recording's code brings its tilt as well.
    if (s->from_code && s->start.has_view) holm_camera_tilt(camera, s->start.view.pitch);
    if (s->from_code)
        TARNGL_LOG_LONG("Island code %s", holm_session_recording_code(s, camera).text);
    _holm_start_history(s);
    // The earlier runs' seeds came after the start's among the known ones: the start's goes
    // again as the newest, so that its code stays the seed's short one.
    if (!s->from_code)
        _holm_add_seed_island(s, s->start_seed, &s->island);
    else if (s->start.is_seed)
        _holm_add_seed_island(s, s->start.seed, &s->island);
    holm_share_mark(_holm_current_code(s).text, s->history.at);
    s->model_dirty = true;
    s->blend_t = 0.99;
}

void holm_session_close(holm_session *s) {
    if (!s->interactive) return;
    _holm_end_edit(s);
    _holm_keep_pending(s);
}

void holm_session_update(holm_session *s, holm_camera *camera) {
    holm_island *island = &s->island;
    island->sky_colors[0] = island->colors[0];
    island->sky_colors[2] = island->colors[2];
    if (s->blend_t < 1.0) {
        s->blend_t = tarngl_fmin(1.0, s->blend_t + _HOLM_BLEND_STEP);
        *island = holm_island_lerp(&s->blend_from, &s->blend_to, s->blend_t);
        if (s->blend_pitch)
            holm_camera_tilt(camera, tarngl_finterpolate(s->pitch_from, s->pitch_to, s->blend_t));
        if (s->blend_t >= 1.0) _holm_blend_ended(s, camera);
        holm_island_update_model(island);
        s->model_dirty = false;
    } else if (s->model_dirty) {
        holm_island_update_model(island);
        s->model_dirty = false;
    }
}

void holm_session_menu_edits(holm_session *s, const holm_menu *menu, int64_t item, bool held) {
    holm_island *island = &s->island;
    if (holm_history_edit_ends(&s->history, item, held)) {
        _holm_log_code(s, island);
        _holm_keep(s, island);
    }
    bool is_list = item >= 0 && menu->items[item].kind == HOLM_MENU_LIST;
    if (holm_history_edit(&s->history, island, item, held, is_list) == HOLM_HISTORY_NEW_STEP &&
        is_list) {
        _holm_log_code(s, island);
        _holm_keep(s, island);
    }
}

void holm_session_follow(const holm_session *s) {
    // The address names islands, not the blends between them: the step's entry gets its code
    // once the blend is over.
    if (holm_share_follows() && s->blend_t >= 1.0)
        holm_share_follow(_holm_current_code(s).text, s->history.at);
    holm_share_history_ends(s->history.at > s->history.first, s->history.at < s->history.last);
}
