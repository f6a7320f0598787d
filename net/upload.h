// Sending a file of the user's "outgoing" folder to the race server: the
// console's "sendfile NAME" asks the server, and once it answers
// "sendready" the file goes in pieces of at most UPLOAD_PIECE bytes, one
// every UPLOAD_INTERVAL seconds, through the reliable channel ("sendpart -"
// and the bytes), closed by "namefile " and the name.
#pragma once

struct Stream;

enum {
    UPLOAD_PIECE = 256,
    UPLOAD_TEXT_SIZE = 1024,
    // The longest name whose "namefile " command fits one reliable payload.
    UPLOAD_NAME_LIMIT = 457,
};
constexpr double UPLOAD_INTERVAL = 0.25;

extern Stream* upload_stream;
extern char upload_text[UPLOAD_TEXT_SIZE];   // "namefile NAME" while sending
extern int upload_ready;                     // the server said "sendready"
extern double upload_next_time;

// The console's "sendfile" line: the word, blanks, then the file name.
void start_file_upload(const char* line);
// Step 5 of the update: the next piece, or the end, when it is due.
void pace_file_upload();
// Ends an upload without a word: the stream closed, the text emptied.
void drop_file_upload();
