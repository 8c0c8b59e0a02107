function write_figure(handle, file, format, width, height, resolution, scale)
% Writes the figure HANDLE to FILE in FORMAT ('png', 'pdf' or 'svg', from
% FIGURE_FORMAT), WIDTH x HEIGHT inches; a PNG at RESOLUTION dots per
% inch, the others as vector graphics; text, lines and marks drawn SCALE
% times their given sizes in points. The folder is created if needed;
% the file is written under a temporary name beside it, checked to be
% complete (gnuplot draws it in a process of its own, whose failure
% print does not report: a PNG must end with its IEND chunk, a PDF with
% %%EOF, an SVG with </svg>), then renamed, so it appears whole or not at
% all; an error names the file. The temporary name,
% ".<name>.qel-partial-<process>-<random letters>", comes from the
% system's random source (never from rand's stream, which is left as it
% was) and is one no file has, so no one can plant a link at it; the file
% is made with the user's umask, as any other. Temporary files of the same
% name whose writer no longer runs (a killed write) are removed first.
if isempty(file)
    error('Could not write the figure: the file name is empty.');
end
folder = fileparts(file);
if ~isempty(folder) && ~exist(folder, 'dir')
    [made, message] = mkdir(folder);
    if ~made
        error('Could not write the figure to %s: the folder %s cannot be made: %s', file, folder, message);
    end
end
set(handle, 'paperunits', 'inches', 'papersize', [width height], ...
    'paperposition', [0 0 width height], 'paperpositionmode', 'manual');
partial = new_partial(file, folder);
try
    draw_file(handle, partial, format, width, height, resolution, scale);
catch err
    remove_partial(partial);
    error('Could not write the figure to %s: %s', file, err.message);
end
if ~is_complete(partial, format)
    remove_partial(partial);
    error('Could not write the figure to %s: the file came out incomplete (is the disk full?); nothing was written.', ...
          file);
end
[err, message] = rename(partial, file);
if err ~= 0
    remove_partial(partial);
    error('Could not write the figure to %s: %s', file, message);
end
end

function partial = new_partial(file, folder)
% A temporary name beside FILE that no file has, its leftovers of dead
% writers removed first. tempname draws its letters from the system's
% random source, not from rand.
[~, base, ext] = fileparts(file);
name = [base ext];
% The file's own name kept whole up to 200 bytes, within the 255 of a
% folder entry.
prefix = ['.' name(1:min(end, 200)) '.qel-partial-'];
if isempty(folder)
    folder = '.';
end
remove_dead_partials(folder, prefix);
partial = tempname(folder, sprintf('%s%d-', prefix, getpid()));
if ~strcmp(fileparts(partial), folder)
    % tempname falls back on the system's temporary folder for one that
    % is gone.
    error('Could not write the figure to %s: the folder %s is gone.', file, folder);
end
end

function remove_dead_partials(folder, prefix)
% Removes the temporary files "<PREFIX><process>-<letters>" in FOLDER
% whose process no longer runs; those of live writers are left to finish.
[entries, err] = readdir(folder);
if err ~= 0
    return;  % the write that follows names what is wrong
end
pattern = ['^' regexptranslate('escape', prefix) '([1-9][0-9]*)-[A-Za-z0-9]+\z'];
for i = 1:numel(entries)
    pid = regexp(entries{i}, pattern, 'tokens', 'once');
    if isempty(pid) || numel(pid{1}) > 10 || str2double(pid{1}) > 2^31 - 1
        continue;
    end
    [err, ~] = kill(str2double(pid{1}), 0);
    if err ~= 0 && errno() == errno('ESRCH')
        unlink(fullfile(folder, entries{i}));  % a link goes, never what it points to
    end
end
end

function remove_partial(partial)
% The temporary file removed, if there is one.
[~, err] = lstat(partial);
if err == 0
    unlink(partial);
end
end

function draw_file(handle, partial, format, width, height, resolution, scale)
% The figure drawn into the file PARTIAL by gnuplot.
switch format
    case 'png'
        % gnuplot's raster output draws text in proportion to the image's
        % width (a point is 1/330 of its pixels) and lines and markers in
        % pixels of 1/100 inch.
        dots = resolution / 100;
        scale_marks(handle, 4.58 / width * scale, 1.4 * dots * scale, 0.68 * dots * scale);
        print(handle, partial, '-dpngcairo', ...
              sprintf('-S%d,%d', round(width * resolution), round(height * resolution)));
    case 'pdf'
        % Its PDF draws text at 2/3, lines at half and markers at twice
        % their sizes in points.
        scale_marks(handle, 1.52 * scale, 2 * scale, 0.5 * scale);
        print(handle, partial, '-dpdfcairo');
    case 'svg'
        % Its SVG draws text and lines as asked, markers at 1.9 times.
        scale_marks(handle, scale, scale, 0.53 * scale);
        print(handle, partial, '-dsvg');
        if is_complete(partial, format)
            tidy_svg(partial, width, height);
        end
end
end

function complete = is_complete(file, format)
% Whether FILE holds a whole figure: its last bytes are those that end
% every file of FORMAT (trailing white space aside for PDF and SVG).
complete = false;
fid = fopen(file, 'r');
if fid < 0
    return;
end
fseek(fid, 0, 'eof');
bytes = ftell(fid);
fseek(fid, max(0, bytes - 64), 'bof');
tail = fread(fid, Inf, 'uint8=>char')';
fclose(fid);
switch format
    case 'png'
        iend = char([0 0 0 0 73 69 78 68 174 66 96 130]);  % length 0, "IEND", its CRC
        complete = numel(tail) >= 12 && strcmp(tail(end - 11:end), iend);
    case 'pdf'
        complete = numel(regexp(tail, '%%EOF\s*$', 'once')) > 0;
    case 'svg'
        complete = numel(regexp(tail, '</svg>\s*$', 'once')) > 0;
end
end

function tidy_svg(file, width, height)
% gnuplot's SVG gives only a view box, and bold text a family named
% ":Bold": the size in inches is added, so that the drawing opens at the
% size asked for, and the text's family and weight are made plain.
text = fileread(file);
text = regexprep(text, '<svg\s', sprintf('<svg width="%gpt" height="%gpt" ', 72 * width, 72 * height), 'once');
text = strrep(text, 'font-family=":Bold"', 'font-family="Arial" font-weight="bold"');
text = strrep(text, 'font-family="Arial"', 'font-family="Arial, Helvetica, sans-serif"');
fid = fopen(file, 'w');
if fid < 0
    return;  % left as gnuplot wrote it; the check that follows sees to it
end
count = fwrite(fid, text);
if fclose(fid) ~= 0 || count ~= numel(text)
    % A short write: the file no longer ends with </svg>, or is cut here.
    fid = fopen(file, 'w');
    if fid >= 0
        fclose(fid);
    end
end
end
