function write_figure(handle, file, format, width, height, resolution, scale)
% Writes the figure HANDLE to FILE in FORMAT ('png', 'pdf' or 'svg', from
% FIGURE_FORMAT), WIDTH x HEIGHT inches; a PNG at RESOLUTION dots per
% inch, the others as vector graphics; text, lines and marks drawn SCALE
% times their given sizes in points. The folder is created if needed;
% the file is written under a temporary name beside it, checked to be
% complete (gnuplot draws it in a process of its own, whose failure
% print does not report: a PNG must end with its IEND chunk, a PDF with
% %%EOF, an SVG with </svg>), then renamed, so it appears whole or not at
% all; an error names the file.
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
[~, base] = fileparts(file);
partial = fullfile(folder, sprintf('.%s.partial-%d.%s', base, floor(1e6 * rand()), format));
try
    draw_file(handle, partial, format, width, height, resolution, scale);
catch err
    if exist(partial, 'file')
        delete(partial);
    end
    error('Could not write the figure to %s: %s', file, err.message);
end
if ~is_complete(partial, format)
    if exist(partial, 'file')
        delete(partial);
    end
    error('Could not write the figure to %s: the file came out incomplete (is the disk full?); nothing was written.', ...
          file);
end
[ok, message] = movefile(partial, file, 'f');
if ~ok
    delete(partial);
    error('Could not write the figure to %s: %s', file, message);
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
