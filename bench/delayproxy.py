#!/usr/bin/python3
"""A slow line in front of an FTP server on loopback: delayproxy.py LISTEN_PORT TARGET_PORT DELAY_MS

Forwards control connections from 127.0.0.1:LISTEN_PORT to 127.0.0.1:TARGET_PORT. What the
client sends passes at once; every reply of the server reaches the client DELAY_MS later, in
order. Data connections go to the server directly (its passive replies name its own ports), so
each command costs one delayed round trip, as on a line with that latency."""
import asyncio
import sys

listen_port, target_port, delay = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]) / 1000.0


async def pipe(reader, writer, delayed):
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue()

    async def deliver():
        while True:
            due, data = await queue.get()
            if data is None:
                break
            wait = due - loop.time()
            if wait > 0:
                await asyncio.sleep(wait)
            writer.write(data)
            await writer.drain()
        writer.close()

    sender = asyncio.ensure_future(deliver()) if delayed else None
    try:
        while True:
            data = await reader.read(65536)
            if not data:
                break
            if delayed:
                queue.put_nowait((loop.time() + delay, data))
            else:
                writer.write(data)
                await writer.drain()
    except ConnectionError:
        pass
    if delayed:
        queue.put_nowait((0, None))
        await sender
    else:
        writer.close()


async def serve(client_reader, client_writer):
    try:
        server_reader, server_writer = await asyncio.open_connection("127.0.0.1", target_port)
    except OSError:
        client_writer.close()
        return
    await asyncio.gather(pipe(client_reader, server_writer, False), pipe(server_reader, client_writer, True),
                         return_exceptions=True)


async def main():
    server = await asyncio.start_server(serve, "127.0.0.1", listen_port)
    print("ready", flush=True)
    async with server:
        await server.serve_forever()


asyncio.run(main())
