// Gives the resource library an object file of its own even before any asset exists.
namespace corvalto::resources {
int anchor() { return 0; }
}
