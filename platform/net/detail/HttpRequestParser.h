#pragma once
// Reads one HTTP/1.x request from bytes as they arrive, with no socket: the request line, the
// headers, the percent-decoded path and parameters, and the body framed by Content-Length or
// chunked. Everything outside the limits or the grammar is refused with the status to answer
// (400, 413, 414 or 431); nothing it is given can make it hold more than the limits allow.
//
//     RequestParser parser(limits);
//     while (parser.stage() == Stage::head || parser.stage() == Stage::body)
//         input.remove_prefix(parser.feed(input));   // ... reading more when input runs out
//     if (parser.stage() == Stage::complete) handle(parser.takeRequest());
//
// feed() takes no byte past the end of the request, so what is left over belongs to the next
// one (pipelining). It consumes all it is given except at two points the caller must see: the end
// of the head (to answer "Expect: 100-continue" before the body is sent) and the end of the
// request. A refusal is final; reset() starts the next request.
//
// One parser is used by one thread at a time.

#include "platform/net/HttpServer.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::net::http::detail {

struct ParserLimits {
    std::size_t maxHeadBytes = 16 * 1024;  // the request line and the headers, line ends included
    std::size_t maxTargetBytes = 8 * 1024;
    std::size_t maxBodyBytes = 8 * 1024 * 1024;
};

class RequestParser {
public:
    enum class Stage { head, body, complete, refused };

    explicit RequestParser(ParserLimits limits = {});

    // Consumes a prefix of `input` and returns its length.
    std::size_t feed(std::string_view input);
    void reset();

    Stage stage() const { return stage_; }
    // Once refused: 400, 413, 414 or 431.
    int refusal() const { return refusal_; }

    // Once the head is read (stage body or complete):
    const Request& request() const { return request_; }
    bool keepAlive() const { return keepAlive_; }
    bool expectsContinue() const { return expectsContinue_; }
    bool isHTTP10() const { return minorVersion_ == 0; }
    // Once complete; the parser then needs reset() before the next request.
    Request takeRequest();

private:
    enum class ChunkState { sizeLine, data, dataEnd, trailers };

    std::size_t feedHead(std::string_view input);
    std::size_t feedLengthBody(std::string_view input);
    std::size_t feedChunkedBody(std::string_view input);
    // A chunk-size or trailer line from input[used...], without its CRLF, once it is whole.
    std::optional<std::string> takeLine(std::string_view input, std::size_t& used, std::size_t maxLength,
                                        int tooLongStatus);
    void readLine(std::string_view line);
    void readRequestLine(std::string_view line);
    void readHeaderLine(std::string_view line);
    void finishHead();
    void readChunkSize(std::string_view line);
    void finishBody();
    void refuse(int status);

    ParserLimits limits_;
    Stage stage_ = Stage::head;
    int refusal_ = 0;

    std::string head_;             // the head so far (at most limits_.maxHeadBytes)
    std::size_t lineStart_ = 0;    // in head_
    bool sawRequestLine_ = false;
    int minorVersion_ = 1;
    bool keepAlive_ = true;
    bool expectsContinue_ = false;
    Request request_;

    bool chunked_ = false;
    std::size_t bodyRemaining_ = 0;  // Content-Length: what is still to come; chunked: of this chunk
    ChunkState chunkState_ = ChunkState::sizeLine;
    std::string line_;               // a chunk-size or trailer line so far
    std::size_t trailerBytes_ = 0;
};

// Percent-decoding: each "%XX" (two hex digits) becomes its byte, and with `plusIsSpace` each '+'
// a space. Nothing when an escape is malformed.
std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace);

// Appends the parameters of an application/x-www-form-urlencoded text ("a=1&b=x+y") in order:
// split on '&', then at the first '='; a part without '=' has the value "", empty parts are
// skipped. False (with `params` partly filled) when an escape is malformed.
bool appendFormParams(std::string_view text, Params& params);

}  // namespace platform::net::http::detail
