#pragma once
// Where the program finds its data files, wherever it is started from, and where it suggests
// saving pictures.
#include <cstdint>

enum : int32_t {
    HOLM_PATH_MAX = 4096,
    HOLM_DATA_PLACES = 5,
};

struct holm_path {
    char text[HOLM_PATH_MAX];
};

// The directories searched for the data files, in order.
struct holm_data_places {
    int32_t count;
    holm_path dirs[HOLM_DATA_PLACES];
};

// Fills the search order: env (the value of $VASTREY_DATA), <dir of exe>/../share/vastrey/data,
// cwd/data, source_dir (the build's source tree, development builds only), install_dir. Null or
// empty arguments are left out.
void holm_data_places_fill(holm_data_places *places, const char *env, const char *cwd,
                           const char *source_dir, const char *exe, const char *install_dir);
// True when every data file the program reads is a readable file under dir.
bool holm_data_dir_holds_files(const char *dir);
// The first place that holds the files, or -1.
int32_t holm_data_places_search(const holm_data_places *places);

// Searches the places of this process and uses the first that holds the files from then on.
// When none does, returns false with one line naming every place searched in *message. When
// one does, *message is empty, or one line saying that $VASTREY_DATA was passed over.
bool holm_data_find(holm_path *message);
// The directory in use: "data" until holm_data_find has found another.
const char *holm_data_dir();
// The path of a data file, e.g. holm_data_path("model/land.vmb").text.
holm_path holm_data_path(const char *relative);

// The folder the save dialog opens in: ~/Pictures when it exists, otherwise the home directory
// (empty when there is none).
holm_path holm_pictures_folder();
